// Play lists the library scan finds: a .m3u from anywhere in a scanned folder beside two real
// songs. Whatever it holds, the scan ends, every song it lists is a regular file, and the
// list's own item stays only when it named one.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/app.h"
#include "media/library.h"
#include "support/fixture.h"
#include "support/mp3_fixtures.h"

using namespace quavern;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::TempDir dir;
    static const std::string root = [] {
        std::string music = dir.str() + "/music/";
        std::filesystem::create_directories(music + "sub");
        std::string song = test::mpeg_frames({}, 20);
        test::write_bytes(music + "song.mp3", song);
        test::write_bytes(music + "sub/other.mp3", song);
        return music;
    }();
    test::write_bytes(root + "list.m3u", std::string(reinterpret_cast<const char*>(data), size));

    test::RecordingView view;
    ManualClock clock;
    App app(view, clock);
    register_library_handlers(app);
    view.texts["tx_library_path"] = root;
    handle_event(app, {"bt_library_scan"});
    for (int steps = 0; app.library.scanning(); ++steps) {
        if (steps > 100000) __builtin_trap(); // a scan that never ends
        library_scan_step(app);
    }

    const auto& nodes = app.library.nodes;
    if (nodes.size() > LibraryState::capacity) __builtin_trap();
    int found = 0, listed = 0, lists = 0;
    for (const auto& n : nodes) {
        struct stat st {};
        if (n->kind == LibraryNode::playlist) {
            ++lists;
            if (n->path != root + "list.m3u") __builtin_trap();
            continue;
        }
        // A song is a regular file, whoever named it.
        if (::stat(n->path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) __builtin_trap();
        (n->kind == LibraryNode::found ? found : listed) += 1;
    }
    if (found != 2 || lists != (listed > 0 ? 1 : 0)) __builtin_trap();
    return 0;
}
