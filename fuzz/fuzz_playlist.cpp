// Play-list files from anywhere: loaded as .m3u and as .qpl, and appended, into a fresh app,
// in a folder with two real songs the lists can name. Whatever the file holds, the list keeps
// within its 1000 entries, and every entry is a regular file the list named: as written, or
// (loaded) joined to the list's folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/app.h"
#include "media/playlist.h"
#include "support/fixture.h"
#include "support/mp3_fixtures.h"

using namespace quavern;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::TempDir dir;
    static const bool songs = [] {
        std::string song = test::mpeg_frames({}, 10);
        test::write_bytes(dir.str() + "/a.mp3", song);
        test::write_bytes(dir.str() + "/b.mp3", song);
        return true;
    }();
    (void)songs;
    const std::string text(reinterpret_cast<const char*>(data), size);
    test::RecordingView view;
    ManualClock clock;
    App app(view, clock);
    app.home_dir = dir.str();
    for (const char* name : {"/fuzz.m3u", "/fuzz.qpl"}) {
        std::string path = dir.str() + name;
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(text.data(), std::streamsize(text.size()));
        }
        for (bool load : {true, false}) {
            if (load)
                load_playlist_file(app, path);
            else
                append_playlist_file(app, path);
            const auto& entries = app.playlist.entries;
            if (entries.size() > PlaylistState::capacity) __builtin_trap();
            for (const auto& e : entries) {
                struct stat st {};
                if (::stat(e->path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) __builtin_trap();
                // Named by the list: its text holds the path, or the part after the folder.
                std::string folder = dir.str() + "/";
                bool named = text.find(e->path) != std::string::npos ||
                             (e->path.compare(0, folder.size(), folder) == 0 &&
                              text.find(e->path.substr(folder.size())) != std::string::npos);
                if (!named) __builtin_trap();
            }
        }
        refresh_playlist_view(app);
        unlink(path.c_str());
    }
    return 0;
}
