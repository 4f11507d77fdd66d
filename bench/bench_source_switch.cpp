// How soon a download whose user went offline asks another user: from the server's 217 (the
// end of the 216 offers) to the new user's peer reading our GET, through the pump loop a
// window runs (run_transfers on a 100 ms timer, woken early by the row's socket) with a
// server that answers each 203 at once. Baseline: the same steps for a new download picked
// from the search results. Target: the switch within 2 s. QUAVERN_BENCH_PAIRS changes pairs.
#include <poll.h>

#include <chrono>
#include <string>

#include "net/dispatch.h"
#include "support/download_rig.h"
#include "support/fixture.h"
#include "support/loopback_copy.h"
#include "support/pairs.h"
#include "transfer/transfers.h"

using namespace quavern;
using namespace quavern::test;
using Steady = std::chrono::steady_clock;

namespace {

const std::string md5 = "0123456789abcdef0123456789abcdef";
constexpr long long size = 65536;

class QuietView : public RecordingView {
  public:
    void area_append(int, const std::string&, std::uint32_t) override {}
};

void deliver(App& app, int type, const std::string& payload) {
    dispatch_message(app, int(payload.size()), type, payload);
}

// One program, logged in over a loopback server end, with `peer` sharing the file as "bob".
struct Program {
    QuietView view;
    SystemClock clock;
    App app{view, clock};
    ServerEnd server;
    TempDir home;
    std::string address = std::to_string(ScriptedPeer::server_address());

    Program() {
        app.home_dir = home.str();
        log_in_for_downloads(app, server, home.str() + "/in/");
    }
    ~Program() { cancel_open_transfers(app); }

    // The server's side: every 203 gets its 204 (the peer at `port`), and `answer` sees the
    // rest. Returns the payloads of `type` that came.
    std::vector<std::string> serve(int port, int type = 0) {
        std::vector<std::string> seen;
        for (const ServerFrame& f : server.frames()) {
            if (f.type == type) seen.push_back(f.payload);
            if (f.type != 203) continue;
            const std::string user = f.payload.substr(0, f.payload.find(' '));
            const std::string name = f.payload.substr(f.payload.find(' ') + 1);
            deliver(app, 204,
                    user + " " + address + " " + std::to_string(port) + " " + name + " " + md5 +
                        " 7");
        }
        return seen;
    }

    // The pump loop until the peer read our request; seconds since `start`, -1 after 10 s.
    double until_requested(const ScriptedPeer& peer, int port, Steady::time_point start) {
        while (peer.request().empty()) {
            if (seconds_since(start) > 10) return -1;
            run_transfers(app, true);
            serve(port);
            std::vector<pollfd> fds;
            for (const auto& t : app.transfers.slots)
                if (t && t->socket > 0) fds.push_back({t->socket, POLLIN | POLLOUT, 0});
            ::poll(fds.data(), fds.size(), 100);
        }
        return seconds_since(start);
    }
};

// The song as a search found it with `user`, asked for.
void request_song(App& app, const std::string& user) {
    auto r = std::make_unique<SearchResult>();
    r->filename = "music\\Song.mp3";
    r->size = size;
    r->user = user;
    r->checksum = md5;
    app.search.results.push_back(std::move(r));
    request_download(app, DownloadSource::search, int(app.search.results.size()) - 1);
}

double new_download() {
    Program p;
    ScriptedPeer peer(PeerScript{PeerScript::good, {}, size});
    const auto start = Steady::now();
    request_song(p.app, "bob");
    return p.until_requested(peer, peer.port(), start);
}

double switched_download() {
    Program p;
    ScriptedPeer peer(PeerScript{PeerScript::good, {}, size});
    request_song(p.app, "alice");
    run_transfers(p.app, true);
    deliver(p.app, 206, "alice \"music\\Song.mp3\"");
    run_transfers(p.app, true); // the row looks: 215
    if (p.serve(peer.port(), 215).size() != 1) return -1;
    deliver(p.app, 216,
            "bob " + p.address + " " + std::to_string(peer.port()) + " \"other\\Song.mp3\" " + md5 +
                " " + std::to_string(size) + " 7");
    const auto start = Steady::now();
    deliver(p.app, 217, "");
    return p.until_requested(peer, peer.port(), start);
}

} // namespace

int main() {
    const int pairs = bench_pair_count(9);
    auto results = bench::alternate_pairs(pairs, new_download, switched_download);
    bench::Report report{"switch to another source",
                         "s",
                         "new download from a search",
                         "offline row, 217 to GET",
                         2.0,
                         bench::Goal::at_most,
                         true};
    return bench::report(report, results, pairs);
}
