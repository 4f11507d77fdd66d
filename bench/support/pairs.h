#pragma once
// Shared by the benchmarks: the measured side and its baseline run in alternated pairs (each
// pair swaps which goes first), and the figure is the median of the per-pair ratios with
// their spread, printed next to the target. A missed target is a failure: the exit status
// says so, and every figure with a target also becomes one row of the table scripts/bench
// collects (appended to the file named by QUAVERN_BENCH_TABLE, when set).
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace quavern::bench {

// One run of one side: its figure (a time or a rate), or a negative value when it could not run.
using Side = std::function<double()>;

struct Pair {
    double baseline = 0;
    double measured = 0;
    bool complete() const { return baseline > 0 && measured > 0; }
};

// Runs `pairs` pairs; stops after a pair where a side could not run (that side is <= 0, the
// other side 0 when it was not run).
std::vector<Pair> alternate_pairs(int pairs, const Side& baseline, const Side& measured);

struct Spread {
    double median = 0, low = 0, high = 0;
};
Spread spread_of(std::vector<double> values);

enum class Goal { at_least, at_most };

struct Report {
    std::string name;          // what is measured, e.g. "download"
    std::string unit;          // unit of both sides' figures, e.g. "MB/s"
    std::string baseline_name; // e.g. "plain loopback copy"
    std::string measured_name; // e.g. "run_transfers"
    double target = 1;         // for measured / baseline
    Goal goal = Goal::at_least;
    // The target is on the measured side's own median (a CPU share, a gap in ms) rather than
    // on the ratio, for figures where the baseline shows the scale but the limit is absolute.
    bool target_on_measured = false;
};

// Exit statuses of report() and check(); a benchmark returns the worst (the largest) of its own.
inline constexpr int met = 0, missed = 1, measured_failed = 2, baseline_failed = 3;

// Prints both sides (median and spread), the ratio measured/baseline per pair as median
// [low .. high], and the target, and adds the table row. Returns baseline_failed when the
// baseline could not run, measured_failed when the measured side could not (or fewer pairs
// than asked came back), missed when the target was missed, else met.
int report(const Report& r, const std::vector<Pair>& pairs, int asked);

// A single figure with a target of its own and no baseline (peak memory): printed and added to
// the table. Returns met or missed; a negative value (could not be measured) is measured_failed.
int check(const std::string& what, double value, const std::string& unit, double target, Goal goal);

// The worst of several statuses, for main's return.
int worst(std::initializer_list<int> statuses);

// A number from the environment (QUAVERN_BENCH_PAIRS, QUAVERN_BENCH_BYTES, ...), or the
// fallback when it is not set; never below `least`.
long long env_number(const char* name, long long fallback, long long least = 0);

// The process's peak resident set in MiB.
double peak_rss_mib();

// Seconds of CPU (user + system) of this process, all threads.
double process_cpu_seconds();

} // namespace quavern::bench
