// Writes the settings file of a throw-away demo account with the program's own settings code:
// demo_account HOME USER PASSWORD HOST PORT [OUTGOING DATA_PORT]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/settings.h"

using namespace quavern;

int main(int argc, char** argv) {
    if (argc != 6 && argc != 8) {
        std::fprintf(stderr, "usage: %s HOME USER PASSWORD HOST PORT [OUTGOING DATA_PORT]\n",
                     argv[0]);
        return 2;
    }
    const std::string home = argv[1];
    const int port = std::atoi(argv[5]);
    if (port < 1 || port > 65535) {
        std::fprintf(stderr, "%s: bad port %s\n", argv[0], argv[5]);
        return 2;
    }
    Settings s;
    make_default_settings(s, home, std::time(nullptr));
    if (make_user_dirs(home) != 0) {
        std::fprintf(stderr, "%s: cannot create the user directories under %s\n", argv[0],
                     home.c_str());
        return 1;
    }
    set_field(s.user_name, argv[2]);
    store_password(s.password, argv[3]);
    set_field(s.server_host, argv[4]);
    s.server_port = std::uint32_t(port);
    s.server_type = 2; // straight to the index server, no redirector
    s.autoconnect = 1;
    s.link_speed = 9;   // DSL
    s.update_check = 0; // the demo never leaves the machine
    if (argc == 8) {
        std::string outgoing = argv[6];
        if (!outgoing.empty() && outgoing.back() != '/') outgoing += '/';
        set_field(s.outgoing_path, outgoing);
        s.share_enabled = 1;
        s.data_port = std::uint32_t(std::atoi(argv[7]));
    }
    if (save_settings(s, home) != 0) {
        std::fprintf(stderr, "%s: cannot write the settings under %s\n", argv[0], home.c_str());
        return 1;
    }
    return 0;
}
