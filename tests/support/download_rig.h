#pragma once
// A logged-in program asking a scripted peer for one file: the index server is a loopback peer
// (its frames readable by the test), the incoming folder is in the temporary HOME.
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/scripted_peer.h"

namespace quavern::test {

// Logged in over `server` as "me", downloads going to `in` (made when missing).
void log_in_for_downloads(App& app, const ServerEnd& server, const std::string& in);

// Asks `user` for `filename` (`size` bytes, as a search found it) and lets the server answer
// with 127.0.0.1 and `port`: 0 says the user cannot take connections.
void download_from_search(App& app, const std::string& filename, long long size,
                          const std::string& user, int port);

struct DownloadRig : AppFixture {
    DownloadRig();
    ServerEnd server;
    std::string in;          // the incoming folder, with its trailing slash
    std::vector<int> sounds; // event sounds asked for

    TransferRecord& row(int slot = 0);
    // Asks `user` for `filename` (as found by a search) and lets the server answer with the
    // peer's port; the file lands in `in` under its last name part.
    void start(const ScriptedPeer& peer, long long size,
               const std::string& filename = "music\\Song.mp3", const std::string& user = "alice");
    // Runs the transfers (1 ms apart) until the row is Done; false after `rounds`.
    bool drive_until_done(int rounds = 5000, int slot = 0);
    std::vector<int> frame_types();
    std::string path() const { return in + "Song.mp3"; }
};

} // namespace quavern::test
