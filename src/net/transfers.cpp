/*
 * Gives every transfer entry point an empty body: the handlers, pump step and save do nothing, and
 * load_transfer_list always returns -1.
 */
#include "net/transfers.h"

#include "core/app.h"
#include "net/wire.h"

namespace quavern {

void run_transfers(App&, bool) {}
void transfer_download_ack(App&, const MessageTokens&) {}
void transfer_download_error(App&, const MessageTokens&) {}
void transfer_download_queued(App&, const MessageTokens&) {}
void cancel_open_transfers(App&) {}
int load_transfer_list(App&) {
    return -1;
}
void save_transfer_list(App&) {}
void register_transfer_handlers(App&) {}

} // namespace quavern
