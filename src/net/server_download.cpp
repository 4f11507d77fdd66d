// "Download List": the server directory over HTTP into servers.txt.
#include "core/app.h"
#include "core/dialogs.h"
#include "core/files.h"
#include "net/http_answer.h"
#include "net/http_exchange.h"
#include "net/server_list.h"

namespace quavern {

namespace {

constexpr const char* directory_path = "/servers.php";
constexpr std::size_t directory_buffer = 80000;

// Some directories answer only the bare request, others only a full one: the form changes
// after every answer without a list.
std::string directory_request(bool long_form) {
    if (long_form) return http_get_request(directory_path);
    return std::string("GET ") + directory_path + "\r\n";
}

} // namespace

std::string directory_host() {
    return "www.napigator.com";
}

void download_server_list(App& app, const std::string& host, int port) {
    ServerListState& list = app.servers;
    if (list.download_running) return;
    app.view->set_enabled("bt_server_download", false);
    process_events_guarded(app);
    list.download_running = true;

    ExchangeRequest r;
    r.timeout_s = 20;
    r.flags = exchange_close_first | exchange_close_after;
    r.host = host;
    r.port = port;
    r.request = directory_request(list.long_request);
    r.buffer_size = directory_buffer;
    std::string answer;
    int code = blocking_exchange(app, list.directory_socket, r, answer);
    list.download_running = false;

    if (code == exchange_cancelled) return; // the window closed meanwhile
    if (code < 0) {
        message_box(app, "wn_base", "Unable to download list: %s", exchange_error_text(code));
        // A server that waits for the headers never answers the bare request.
        if (code == exchange_timeout) list.long_request = !list.long_request;
    } else if (DirectoryAnswer a = judge_directory_answer(answer);
               !a.usable || parse_servers_text(a.body, 1).empty()) {
        // A page without a single server line (a parked host's web page, say) never replaces
        // the list the user has.
        message_box(app, "wn_base", "List temporary unavailable !");
        list.long_request = !list.long_request;
    } else if (!replace_file(user_file(app, "servers.txt"), a.body)) {
        message_box(app, "wn_base", "Unable to store list !");
    } else if (load_server_list(app) < 0) {
        message_box(app, "wn_base", "Unable to re-open list !");
    }
    app.view->set_enabled("bt_server_download", true);
}

} // namespace quavern
