#pragma once
// A logged-in program sharing files from a temporary folder, with its data port open on a
// free loopback port; the index server is a ServerEnd whose frames the test reads.
#include <functional>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/scripted_downloader.h"
#include "support/scripted_peer.h"

namespace quavern::test {

int free_port(); // a port nothing listens on right now

struct UploadRig : AppFixture {
    UploadRig();
    ServerEnd server;
    std::string folder; // the shared folder, with its trailing slash
    int port = 0;

    // Writes `bytes` below the folder and puts the file in the index; returns its name.
    std::string share(const std::string& relative, const std::string& bytes);
    void ask(const std::string& nick, const std::string& name); // message 607 from the server
    // "GET" and the request line for `name`, as another client sends it.
    static std::string get(const std::string& nick, const std::string& name, long long offset);
    // Runs the transfers (1 ms apart) until `done` holds; false after `rounds`.
    bool drive(const std::function<bool()>& done, int rounds = 5000);
    std::vector<ServerFrame> frames() { return server.frames(); }
    TransferRecord* upload(int row = 0); // the record row `row` of ls_transfer_out shows
};

} // namespace quavern::test
