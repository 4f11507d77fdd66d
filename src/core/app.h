#pragma once
// The application context: every table and record of the running program, created afresh
// by tests. Modules are free functions over it.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "chat/chat_state.h"
#include "core/charset.h"
#include "core/clock.h"
#include "core/console_state.h"
#include "core/data_port_state.h"
#include "core/extra_settings.h"
#include "core/hotlist_state.h"
#include "core/ignore_state.h"
#include "core/media_state.h"
#include "core/nap.h"
#include "core/player_state.h"
#include "core/search_state.h"
#include "core/server_list_state.h"
#include "core/settings.h"
#include "core/share_state.h"
#include "core/transfer_state.h"
#include "core/view.h"

namespace quavern {

struct App;
using UiHandler = std::function<void(App&, const UiEvent&)>;

// The pump's steps, each a bit of PumpState::busy while it runs.
enum PumpStep : unsigned {
    step_player = 1,
    step_update_check = 2,
    step_connection = 4,
    step_transfers = 8,
    step_library = 16,
    step_share = 32,
};

struct PumpState {
    // How many process_events_guarded calls are under way (they nest).
    int in_pump_events = 0;
    // Steps under way: a modal loop opened from inside one runs the pump again, and that
    // run must not re-enter a step that is half done.
    unsigned busy = 0;
    // How many long waits (an HTTP exchange) are under way: like a modal dialog's loop, their
    // runs serve the steps not under way, even inside an event round.
    int long_waits = 0;
    long long redraw_mark_ns = 0;
    long long player_mark_ns = 0;
};

// The main window's place on screen. Set-up fills it from the saved settings before the
// window shows (apply = true); the window writes its current place here before closing.
struct WindowArea {
    int x = 0, y = 0, w = 0, h = 0;
    bool apply = false;
};

struct App {
    App(View& v, Clock& c) : view(&v), clock(&c) {}
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    View* view;
    Clock* clock;

    Settings settings{};
    ExtraSettings extra; // quavern.ini
    Nap nap;
    int debug_trace = 0;
    bool repeat = false;
    bool shuffle = false;
    std::string startup_file;
    std::string home_dir;
    std::string program_path; // this executable, for the autostart entry
    Translation translation;  // Settings::charset <-> UTF-8
    WindowArea window;
    bool closing = false; // the window is going: anything waiting gives up at once

    ConsoleState console;
    SearchState search;
    TransferTable transfers;
    ShareState share;
    DataPortState data_port;
    HotlistState hotlist;
    IgnoreState ignore;
    ServerListState servers;
    LibraryState library;
    PlaylistState playlist;
    PlayerState player;
    PumpState pump;
    ChatState chat;

    // UI event handlers by widget (or menu item, or menu) name.
    std::unordered_map<std::string, UiHandler> handlers;

    // Calls across modules that may not link each other (net never links media); start-up
    // wires them, tests may leave them empty.
    struct Hooks {
        std::function<void(App&, int)> play_sound;                     // sound event 1..5
        std::function<void(App&, const std::string&)> play_file_alone; // transfer menu
        std::function<void(App&, int)> open_preferences;               // dialog, by mode
        std::function<void(App&, const std::string&)> run_command;     // console "/" lines
        std::function<int(App&)> check_for_update;         // 1 newer, 0 none, < 0 error code
        std::function<std::string(int)> update_error_text; // for those codes
        std::function<void(App&, const std::string&)> add_to_hotlist; // hot list add
        std::function<void(App&)> browse_program_mode; // browse tx_hotlist_user, speed as set
        // Channels (src/chat): a server message of theirs (true when handled there), a
        // console command of theirs (true when it was one), and moments of the connection.
        std::function<bool(App&, int type, const std::string& payload)> channel_message;
        std::function<bool(App&, const std::string& line)> channel_command;
        std::function<void(App&)> logged_in;      // after the login's own work (message 3)
        std::function<void(App&)> disconnected;   // the server connection closed
        std::function<void(App&)> frames_handled; // after the frames at hand were dispatched
        // A shared file's MPEG facts from its path, first bytes and size (the media reader).
        std::function<MpegFacts(const std::string&, std::string_view, long long)> mpeg_facts;
        // A walk of a finished download's MPEG frames (null: not MPEG audio).
        std::function<std::shared_ptr<MpegWalk>(const std::string& path)> mpeg_walk;
    } hooks;
};

// Lets the toolkit process pending events once; pump runs started meanwhile return at once,
// unless a modal dialog or a long wait began meanwhile (then they run the steps not under way).
void process_events_guarded(App& app);

// A long loop in the GUI thread (a burst of frames) hands the toolkit an event round once per
// slice of its own work, not after every item: on X each round costs X traffic, and 10,000
// of them made a browse take seconds. The window still answers every slice.
inline constexpr long long event_slice_ns = 20'000'000;
// Between two items: a guarded event round when a slice has passed since `mark_ns` (start it
// at the loop's start); true when it ran. The mark moves after the round, so a slow round
// (a big repaint) never leaves the loop a round per item.
bool process_events_when_due(App& app, long long& mark_ns);
void play_sound(App& app, int number); // through the hook, when set

// Routes a UI event to the handler registered for its widget; unknown widgets are ignored.
void handle_event(App& app, const UiEvent& event);
void on(App& app, const std::string& widget, UiHandler handler);

// "$HOME/.ph/quavern" and friends.
std::string user_dir(const App& app);
std::string user_file(const App& app, const std::string& name);

} // namespace quavern
