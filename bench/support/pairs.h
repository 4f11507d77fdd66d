#pragma once
// Shared by the benchmarks: the measured side and its baseline run in alternated pairs (each
// pair swaps which goes first), and the figure is the median of the per-pair ratios with
// their spread, printed next to the target.
#include <functional>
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
};

// Prints both sides (median and spread), the ratio measured/baseline per pair as median
// [low .. high], and the target. Returns the exit status: 2 when the baseline could not run,
// 1 when the measured side could not (or fewer pairs than asked came back), else 0. A missed
// target is printed as "MISSED" but is a figure, not a failure.
int report(const Report& r, const std::vector<Pair>& pairs, int asked);

// The process's peak resident set in MiB.
double peak_rss_mib();

// Seconds of CPU (user + system) of this process, all threads.
double process_cpu_seconds();

} // namespace quavern::bench
