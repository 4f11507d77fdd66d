/*
 * Builds the upload test rig and its helpers around a program fixture that is logged in, shares
 * from a folder under its home directory, and has its data port open on a port found free just
 * before. share writes a file and registers it directly in app.share. ask and get build the two
 * ways an upload is asked for. drive runs the transfer loop until a condition holds, and upload
 * finds the record shown on a given row.
 */
#include "support/upload_rig.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/text.h"
#include "net/wire.h"
#include "support/download_rig.h"
#include "support/loopback.h"
#include "transfer/shared_name.h"
#include "transfer/transfers.h"
#include "transfer/uploads.h"

namespace quavern::test {

int free_port() {
    int port = 0;
    // Binds a loopback listener to get a port the system chooses and closes it at once, so the
    // port is known to be free only as of this call.
    int fd = listen_loopback(1, port);
    if (fd >= 0) ::close(fd);
    return port;
}

UploadRig::UploadRig() {
    folder = home.str() + "/shared/";
    std::filesystem::create_directories(folder);
    log_in_for_downloads(app, server, home.str() + "/.ph/quavern/in/");
    set_field(app.settings.password, scramble_text("secret"));
    register_transfer_handlers(app);
    app.settings.share_enabled = 1;
    app.settings.upload_slots = 4;
    app.settings.uploads_per_user = 1;
    port = free_port();
    app.settings.data_port = std::uint32_t(port);
    apply_data_port(app);
    server.frames(); // the 703 of the port just opened
}

std::string UploadRig::share(const std::string& relative, const std::string& bytes) {
    const std::string path = folder + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_bytes(path, bytes);
    struct stat st {};
    ::stat(path.c_str(), &st);
    SharedFile f;
    f.name = shared_name(relative);
    f.path = path;
    f.size = st.st_size;
    f.mtime = st.st_mtime;
    // The index is the position the file is about to take; sharing the same name twice points
    // by_name at the newer entry.
    app.share.by_name[f.name] = app.share.files.size();
    app.share.files.push_back(f);
    return f.name;
}

void UploadRig::ask(const std::string& nick, const std::string& name) {
    upload_requested(app, tokenize(nick + " \"" + name + "\""));
}

std::string UploadRig::get(const std::string& nick, const std::string& name, long long offset) {
    // No space follows GET: get("bob", "x", 5) gives GETbob "x" 5.
    return "GET" + nick + " \"" + name + "\" " + std::to_string(offset);
}

bool UploadRig::drive(const std::function<bool()>& done, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        run_transfers(app, true);
        if (done()) return true;
        ::usleep(1000);
    }
    return done();
}

TransferRecord* UploadRig::upload(int row) {
    int slot = transfer_slot(app, TransferDirection::upload, row);
    // A row with no upload record gives nullptr.
    return slot < 0 ? nullptr : app.transfers.slots[std::size_t(slot)].get();
}

} // namespace quavern::test
