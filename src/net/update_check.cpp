/*
 * Checks over HTTP whether a newer version than this build is published. check_for_update marks a
 * run in the server-list state, records the check time and sends one GET for the version path to
 * the configured update host or a built-in one. It then hands the answer and this build's own
 * version text to judge_version_answer. The built-in host, path and version are kept scrambled and
 * unscrambled only when used. register_update_check puts the check and its error-text function
 * into the App's hooks.
 */
#include "net/update_check.h"

#include "core/app.h"
#include "core/text.h"
#include "net/http_answer.h"
#include "net/http_exchange.h"

namespace quavern {

namespace {

// Kept scrambled like the program's other built-in texts.
constexpr const char* update_host_scrambled = "<7>2=756<5=4>0=5<1?0<556=6>2<5>6<1>5>1";
constexpr const char* version_path_scrambled = ">4?0>456=6=7=1>3>2<5>657";
constexpr const char* own_version_scrambled = "60566140=6>2<5>6<1>5:1";

constexpr std::size_t version_buffer = 2000;

} // namespace

std::string own_version_text() {
    return unscramble_text(own_version_scrambled);
}

int check_for_update(App& app) {
    ServerListState& state = app.servers;
    // A second call while one is running returns 0, as if no newer version existed.
    if (state.update_running) return 0;
    app.settings.last_update_check = std::uint32_t(app.clock->now());
    state.update_running = true;

    ExchangeRequest r;
    r.timeout_s = 15;
    // The socket is closed before and after the exchange, with a 15 s time-out and a buffer of
    // version_buffer bytes.
    r.flags = exchange_close_first | exchange_close_after;
    // An empty configured host falls back to the built-in one, and port 0 falls back to 80.
    r.host = state.update_host.empty() ? unscramble_text(update_host_scrambled) : state.update_host;
    r.port = state.update_port ? state.update_port : 80;
    r.request = http_get_request(unscramble_text(version_path_scrambled));
    r.buffer_size = version_buffer;
    std::string answer;
    int code = blocking_exchange(app, state.update_socket, r, answer);
    // Cleared before either return, so a failed exchange does not block later checks.
    state.update_running = false;
    if (code < 0) return code;
    return judge_version_answer(answer, own_version_text());
}

std::string update_error_text(int code) {
    // The two update codes get their own texts; every other code is passed to the exchange's error
    // text.
    if (code == update_unavailable) return "Temporary unavailable !";
    if (code == update_unknown_reply) return "Unknown reply from server !";
    return exchange_error_text(code);
}

void register_update_check(App& app) {
    app.hooks.check_for_update = [](App& a) { return check_for_update(a); };
    app.hooks.update_error_text = [](int code) { return update_error_text(code); };
}

} // namespace quavern
