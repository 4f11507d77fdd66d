#pragma once
// Downloads: the transfer list, its file, and the peer protocol run by the pump.
#include <string>

namespace quavern {

struct App;
struct MessageTokens;

void run_transfers(App& app, bool redraw);                  // one pump step
void transfer_download_ack(App& app, const MessageTokens& t);    // message 204
void transfer_download_error(App& app, const MessageTokens& t);  // message 206
void transfer_download_queued(App& app, const MessageTokens& t); // message 620
void cancel_open_transfers(App& app);                       // at exit
int load_transfer_list(App& app);
void save_transfer_list(App& app);
void register_transfer_handlers(App& app);

}  // namespace quavern
