#include "support/pairs.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace quavern::bench {

std::vector<Pair> alternate_pairs(int pairs, const Side& baseline, const Side& measured) {
    std::vector<Pair> out;
    for (int i = 0; i < pairs; ++i) {
        // A side that could not run is marked -1; one not run at all stays 0.
        auto run = [](const Side& side) {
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
        std::fprintf(stderr, "  pair %d: baseline %.4g, measured %.4g, ratio %.3f\n", i + 1,
                     p.baseline, p.measured, p.measured / p.baseline);
    }
    return out;
}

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

int report(const Report& r, const std::vector<Pair>& pairs, int asked) {
    std::vector<double> base, measured, ratios;
    bool baseline_failed = false, measured_failed = false;
    for (const auto& p : pairs) {
        if (!p.complete()) {
            baseline_failed = p.baseline < 0;
            measured_failed = p.measured < 0;
            continue;
        }
        base.push_back(p.baseline);
        measured.push_back(p.measured);
        ratios.push_back(p.measured / p.baseline);
    }
    std::printf("%s: %zu of %d alternated pairs\n", r.name.c_str(), ratios.size(), asked);
    if (baseline_failed)
        std::printf("  FAILED: the baseline (%s) could not run\n", r.baseline_name.c_str());
    if (measured_failed) std::printf("  FAILED: %s could not run\n", r.measured_name.c_str());
    if (ratios.empty()) return baseline_failed ? 2 : 1;
    auto line = [&](const std::string& label, const std::vector<double>& v) {
        Spread s = spread_of(v);
        std::printf("  %-22s: %10.4g %s (%.4g .. %.4g)\n", label.c_str(), s.median, r.unit.c_str(),
                    s.low, s.high);
    };
    line(r.baseline_name, base);
    line(r.measured_name, measured);
    Spread s = spread_of(ratios);
    bool met = r.goal == Goal::at_least ? s.median >= r.target : s.median <= r.target;
    std::printf("  ratio                 : %10.3f median (%.3f .. %.3f), target %s %.2f: %s\n",
                s.median, s.low, s.high, r.goal == Goal::at_least ? ">=" : "<=", r.target,
                met ? "met" : "MISSED");
    std::fflush(stdout); // the per-pair lines went to stderr; keep the two in order in a log
    if (baseline_failed) return 2;
    return measured_failed || int(ratios.size()) < asked ? 1 : 0;
}

double peak_rss_mib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

double process_cpu_seconds() {
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec) + double(r.ru_utime.tv_usec) / 1e6 +
           double(r.ru_stime.tv_sec) + double(r.ru_stime.tv_usec) / 1e6;
}

} // namespace quavern::bench
