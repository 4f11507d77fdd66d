/*
 * Runs a benchmark's two sides in alternated pairs, reduces each side's figures and the per-pair
 * ratios to a median with low and high, and prints the verdict to stdout. report() and check() may
 * also append a row to the file named by QUAVERN_BENCH_TABLE. Their exit statuses rise with
 * severity, so worst() can combine them by taking the largest.
 */
#include "support/pairs.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace quavern::bench {

// Even-indexed pairs run the baseline first and odd ones the measured side first. The second side
// runs only if the first gave a positive figure. The loop stops after the first incomplete pair,
// but keeps that pair in the result so report() can tell which side failed.
std::vector<Pair> alternate_pairs(int pairs, const Side& baseline, const Side& measured) {
    std::vector<Pair> out;
    for (int i = 0; i < pairs; ++i) {
        // A side that could not run is marked -1; one not run at all stays 0.
        auto run = [](const Side& side) {
            // A side returning exactly 0 is also turned into -1, since only positive figures
            // count.
            double v = side();
            return v > 0 ? v : -1.0;
        };
        Pair p;
        if (i % 2 == 0) {
            p.baseline = run(baseline);
            if (p.baseline > 0) p.measured = run(measured);
        } else {
            p.measured = run(measured);
            if (p.measured > 0) p.baseline = run(baseline);
        }
        out.push_back(p);
        if (!p.complete()) return out;
        // Per-pair progress goes to stderr, apart from the summary on stdout.
        std::fprintf(stderr, "  pair %d: baseline %.4g, measured %.4g, ratio %.3f\n", i + 1,
                     p.baseline, p.measured, p.measured / p.baseline);
    }
    return out;
}

// Takes its argument by value, so the sort leaves the caller's vector alone. For {3, 1, 2, 4} it
// gives median (2+3)/2 = 2.5, low 1 and high 4. Empty input gives all zeros.
Spread spread_of(std::vector<double> values) {
    Spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.low = values.front();
    s.high = values.back();
    return s;
}

namespace {

// A value exactly on the target counts as reached for either goal.
bool reached(double value, double target, Goal goal) {
    return goal == Goal::at_least ? value >= target : value <= target;
}

const char* sign(Goal goal) {
    return goal == Goal::at_least ? ">=" : "<=";
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

// One row of the table scripts/bench puts together: benchmark, baseline, program, median
// ratio (spread), target, result.
void table_row(const std::string& baseline, const std::string& program, const std::string& ratio,
               const std::string& target, const std::string& result) {
    const char* path = std::getenv("QUAVERN_BENCH_TABLE");
    // An unset or empty variable means no table is kept.
    if (!path || !*path) return;
    std::FILE* f = std::fopen(path, "a");
    if (!f) return;
    // The first column is the running binary's short name, from glibc's
    // program_invocation_short_name.
    std::fprintf(f, "| %s | %s | %s | %s | %s | %s |\n", program_invocation_short_name,
                 baseline.c_str(), program.c_str(), ratio.c_str(), target.c_str(), result.c_str());
    std::fclose(f);
}

} // namespace

// Incomplete pairs feed only the failure flags, never the figures. With alternate_pairs that is at
// most the last pair. The target text reads, for example, "ratio <= 1.2", or "program <= 5 ms"
// when the target is on the measured side.
int report(const Report& r, const std::vector<Pair>& pairs, int asked) {
    std::vector<double> base, measured, ratios;
    bool base_failed = false, measured_side_failed = false;
    for (const auto& p : pairs) {
        if (!p.complete()) {
            base_failed = p.baseline < 0;
            measured_side_failed = p.measured < 0;
            continue;
        }
        base.push_back(p.baseline);
        measured.push_back(p.measured);
        ratios.push_back(p.measured / p.baseline);
    }
    const std::string target_text =
        (r.target_on_measured ? std::string("program ") : std::string("ratio ")) + sign(r.goal) +
        " " + number(r.target) + (r.target_on_measured ? " " + r.unit : "");
    std::printf("%s: %zu of %d alternated pairs\n", r.name.c_str(), ratios.size(), asked);
    if (base_failed)
        std::printf("  FAILED: the baseline (%s) could not run\n", r.baseline_name.c_str());
    if (measured_side_failed) std::printf("  FAILED: %s could not run\n", r.measured_name.c_str());
    // Fewer complete ratios than asked is a failure even when neither flag is set: 15 asked with
    // 14 complete returns measured_failed. A failed baseline takes precedence.
    if (ratios.empty() || base_failed || measured_side_failed || int(ratios.size()) < asked) {
        table_row(r.baseline_name, r.measured_name, "-", target_text,
                  base_failed ? "FAILED: baseline could not run" : "FAILED: could not run");
        std::fflush(stdout);
        return base_failed ? baseline_failed : measured_failed;
    }
    auto line = [&](const std::string& label, const std::vector<double>& v) {
        Spread s = spread_of(v);
        std::printf("  %-22s: %10.4g %s (%.4g .. %.4g)\n", label.c_str(), s.median, r.unit.c_str(),
                    s.low, s.high);
        return label + " " + number(s.median) + " " + r.unit;
    };
    std::string base_text = line(r.baseline_name, base);
    std::string measured_text = line(r.measured_name, measured);
    Spread s = spread_of(ratios);
    // Compares the measured side's own median when target_on_measured is set, and the ratio median
    // otherwise.
    bool ok =
        reached(r.target_on_measured ? spread_of(measured).median : s.median, r.target, r.goal);
    std::printf("  ratio                 : %10.3f median (%.3f .. %.3f), target %s: %s\n", s.median,
                s.low, s.high, target_text.c_str(), ok ? "met" : "MISSED");
    char ratio_text[80];
    std::snprintf(ratio_text, sizeof ratio_text, "%.3f (%.3f .. %.3f)", s.median, s.low, s.high);
    table_row(base_text, measured_text, ratio_text, target_text, ok ? "met" : "MISSED");
    std::fflush(stdout); // the per-pair lines went to stderr; keep the two in order in a log
    return ok ? met : missed;
}

int check(const std::string& what, double value, const std::string& unit, double target,
          Goal goal) {
    const std::string target_text = std::string(sign(goal)) + " " + number(target) + " " + unit;
    // Only negative values are rejected; zero is judged against the target like any other figure.
    if (value < 0) {
        std::printf("  %-22s: could not be measured: FAILED\n", what.c_str());
        table_row("-", what, "-", target_text, "FAILED: could not be measured");
        return measured_failed;
    }
    bool ok = reached(value, target, goal);
    std::printf("  %-22s: %10.4g %s, target %s: %s\n", what.c_str(), value, unit.c_str(),
                target_text.c_str(), ok ? "met" : "MISSED");
    std::fflush(stdout);
    table_row("-", what + " " + number(value) + " " + unit, "-", target_text,
              ok ? "met" : "MISSED");
    return ok ? met : missed;
}

int worst(std::initializer_list<int> statuses) {
    // This relies on the status constants being ordered met < missed < measured_failed <
    // baseline_failed.
    return std::max(statuses);
}

double peak_rss_mib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux, ru_maxrss is in kilobytes, so dividing by 1024 gives MiB.
    return double(usage.ru_maxrss) / 1024;
}

double process_cpu_seconds() {
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec) + double(r.ru_utime.tv_usec) / 1e6 +
           double(r.ru_stime.tv_sec) + double(r.ru_stime.tv_usec) / 1e6;
}

long long env_number(const char* name, long long fallback, long long least) {
    const char* text = std::getenv(name);
    // Once the variable is set, the fallback is ignored. Text that atoll cannot read gives 0,
    // which is then raised to `least`: QUAVERN_BENCH_PAIRS=abc or =3 with least 5 both give 5.
    return text ? std::max(least, std::atoll(text)) : fallback;
}

} // namespace quavern::bench
