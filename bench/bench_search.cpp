// A burst of 1000 search results and the end message, dispatched, sorted and shown in the
// recording view, against only tokenizing the same payloads.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "net/dispatch.h"
#include "net/wire.h"
#include "support/fixture.h"

using namespace quavern;
using namespace quavern::test;
using Steady = std::chrono::steady_clock;

namespace {

std::vector<std::string> burst() {
    std::vector<std::string> payloads;
    for (int i = 0; i < 1000; ++i) {
        int k = (i * 7919) % 1000;
        payloads.push_back(
            "\"C:\\Music\\Artist " + std::to_string(k % 37) + "\\Track " + std::to_string(k) +
            " - Some Title.mp3\" 0123456789abcdef " + std::to_string(1000000 + k * 4099) + " " +
            std::to_string(128 + (k % 3) * 32) + " 44100 " + std::to_string(120 + k % 240) +
            " user" + std::to_string(k % 97) + " 16777343 " + std::to_string(k % 11) + " 0");
    }
    return payloads;
}

template <typename F> double median_seconds(int runs, F&& run) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = Steady::now();
        run();
        times.push_back(std::chrono::duration<double>(Steady::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    const auto payloads = burst();
    std::size_t tokens = 0;
    double parse = median_seconds(200, [&] {
        for (const auto& p : payloads)
            tokens += tokenize(p)[6].size();
    });
    std::size_t rows = 0;
    std::vector<double> times;
    for (int run = 0; run < 200; ++run) {
        AppFixture f;
        f.app.nap.state = nap_logged_in;
        f.app.nap.kind = kind_server;
        f.app.nap.searching = true;
        auto start = Steady::now();
        for (const auto& p : payloads)
            dispatch_message(f.app, int(p.size()), 201, p);
        dispatch_message(f.app, 0, 202, "");
        times.push_back(std::chrono::duration<double>(Steady::now() - start).count());
        rows += f.view.trees["tr_search"].size();
    }
    std::sort(times.begin(), times.end());
    double full = times[times.size() / 2];
    std::printf("search burst: 1000 results + end (%zu rows shown, %zu token bytes)\n", rows / 200,
                tokens / 200);
    std::printf("  tokenize only       : %8.3f ms\n", parse * 1000);
    std::printf("  dispatch+sort+show  : %8.3f ms\n", full * 1000);
    std::printf("  ratio               : %8.2f x the parse-only time\n", full / parse);
    return rows / 200 == 1000 ? 0 : 1;
}
