#pragma once
// A fresh application over a recording view, a manual clock and a temporary HOME.
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "core/app.h"
#include "support/recording_view.h"

namespace quavern::test {

// A temporary directory removed with the object.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
    std::string str() const { return path.string(); }
};

// A whole file's bytes (empty when it cannot be read), and writing them (throws on failure).
std::string read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);

// A UI event as the window sends it, with the fields the handlers read.
inline UiEvent ui_event(const std::string& widget, UiEvent::Kind kind = UiEvent::Click,
                        int row = -1, int button = 1, int clicks = 1) {
    UiEvent e;
    e.widget = widget, e.kind = kind, e.row = row, e.button = button, e.clicks = clicks;
    return e;
}

// Files may grow to `bytes` only while the object lives (SIGXFSZ ignored: writes fail instead).
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        old_handler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit r = saved;
        r.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, old_handler);
    }
    rlimit saved{};
    sighandler_t old_handler;
};

struct AppFixture {
    AppFixture();
    TempDir home;
    RecordingView view;
    ManualClock clock;
    App app{view, clock};
};

} // namespace quavern::test
