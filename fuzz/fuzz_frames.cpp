// Server frames: split a byte stream into frames and dispatch each one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/app.h"
#include "net/dispatch.h"
#include "net/wire.h"
#include "support/recording_view.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static quavern::test::RecordingView view;
    static quavern::ManualClock clock;
    quavern::App app(view, clock);
    app.debug_trace = data && size && (data[0] & 1);
    app.nap.state = quavern::nap_logged_in;
    app.nap.browsing = true;
    app.hotlist.browsed_user = "bob";
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (true) {
        quavern::ParsedFrame frame = quavern::parse_frame(rest);
        if (!frame.complete) break;
        if (frame.size > rest.size() || frame.payload.size() != std::size_t(frame.length))
            __builtin_trap();
        quavern::dispatch_message(app, frame.length, frame.type, frame.payload);
        rest.remove_prefix(frame.size);
    }
    view.area_lines.clear();
    view.area_text.clear();
    view.boxes.clear();
    view.lists.clear();
    view.shown_windows.clear();
    view.texts.clear();
    return 0;
}
