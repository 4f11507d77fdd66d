#include "app/startup.h"

#include "app/console_handlers.h"
#include "app/main_menus.h"
#include "core/app.h"
#include "media/library.h"
#include "media/player.h"
#include "media/playlist.h"
#include "net/connection.h"
#include "net/search.h"
#include "net/transfers.h"

namespace quavern {

Arguments scan_arguments(const std::vector<std::string>&) { return {}; }

int init_application(App& app, const std::vector<std::string>& args) {
    Arguments a = scan_arguments(args);
    app.debug_trace = a.debug_trace;
    app.repeat = a.repeat;
    app.shuffle = a.shuffle;
    app.startup_file = a.startup_file;
    register_handlers(app);
    return 0;
}

void main_window_setup(App&, int) {}
void main_window_closed(App&) {}

void register_handlers(App& app) {
    register_connection_handlers(app);
    register_search_handlers(app);
    register_transfer_handlers(app);
    register_library_handlers(app);
    register_playlist_handlers(app);
    register_player_handlers(app);
    register_console_handlers(app);
    register_main_menus(app);
}

}  // namespace quavern
