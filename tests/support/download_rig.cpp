/*
 * Puts an App into a logged-in state whose index server is a loopback ServerEnd. It then fakes
 * both a search result and the server's answer to the download request, so the transfer code
 * contacts a scripted peer. DownloadRig bundles this with a recording of asked-for sounds and
 * helpers that run transfers until a slot is done.
 */
#include "support/download_rig.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "net/wire.h"
#include "transfer/transfers.h"

namespace quavern::test {

void log_in_for_downloads(App& app, const ServerEnd& server, const std::string& in) {
    app.nap.state = nap_logged_in;
    app.nap.kind = kind_server;
    app.nap.socket = server.client_socket();
    // Creates the incoming folder before it is set, so the download has somewhere to land.
    std::filesystem::create_directories(in);
    set_field(app.settings.incoming_path, in);
    set_field(app.settings.user_name, "me");
}

void download_from_search(App& app, const std::string& filename, long long size,
                          const std::string& user, int port) {
    auto r = std::make_unique<SearchResult>();
    r->filename = filename;
    r->size = size;
    r->user = user;
    app.search.results.push_back(std::move(r));
    // The result just pushed is the last one, so its index is size-1.
    request_download(app, DownloadSource::search, int(app.search.results.size()) - 1);
    // Runs the transfers once before the server's answer is fed in.
    run_transfers(app, true);
    // The answer is given as tokens: the user, the peer address as a number, the port, the quoted
    // filename, and the remaining fields.
    transfer_download_ack(app,
                          tokenize(user + " " + std::to_string(ScriptedPeer::server_address()) +
                                   " " + std::to_string(port) + " \"" + filename + "\" md5 8"));
}

DownloadRig::DownloadRig() {
    in = home.str() + "/.ph/quavern/in/";
    log_in_for_downloads(app, server, in);
    app.settings.sounds_enabled = 1;
    // Sounds are recorded by number instead of being played, so tests can check which events
    // fired.
    app.hooks.play_sound = [this](App&, int n) { sounds.push_back(n); };
}

TransferRecord& DownloadRig::row(int slot) {
    // at() checks the slot index. The stored pointer is then dereferenced to give the record.
    return *app.transfers.slots.at(std::size_t(slot));
}

void DownloadRig::start(const ScriptedPeer& peer, long long size, const std::string& filename,
                        const std::string& user) {
    download_from_search(app, filename, size, user, peer.port());
}

bool DownloadRig::drive_until_done(int rounds, int slot) {
    // Sleeps 1 ms only when another round is still needed, so a finished transfer returns at once.
    for (int i = 0; i < rounds && row(slot).state != TransferState::done; ++i) {
        run_transfers(app, true);
        if (row(slot).state != TransferState::done) ::usleep(1000);
    }
    return row(slot).state == TransferState::done;
}

std::vector<int> DownloadRig::frame_types() {
    std::vector<int> types;
    // The frame types the server end received, in the order it received them.
    for (auto& f : server.frames())
        types.push_back(f.type);
    return types;
}

} // namespace quavern::test
