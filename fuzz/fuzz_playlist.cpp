// Play-list files from anywhere: loaded as .m3u and as .qpl, and appended, into a fresh app.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/app.h"
#include "media/playlist.h"
#include "support/fixture.h"

using namespace quavern;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::TempDir dir;
    test::RecordingView view;
    ManualClock clock;
    App app(view, clock);
    app.home_dir = dir.str();
    for (const char* name : {"/fuzz.m3u", "/fuzz.qpl"}) {
        std::string path = dir.str() + name;
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        }
        load_playlist_file(app, path);
        append_playlist_file(app, path);
        refresh_playlist_view(app);
        unlink(path.c_str());
    }
    return 0;
}
