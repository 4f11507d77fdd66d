#pragma once
// Downloads: the transfer list, its file, and the peer protocol run by the pump.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "core/transfer_state.h"

namespace quavern {

struct App;
struct MessageTokens;

void run_transfers(App& app, bool redraw);                       // one pump step
void transfer_download_ack(App& app, const MessageTokens& t);    // message 204
void transfer_download_error(App& app, const MessageTokens& t);  // message 206
void transfer_download_queued(App& app, const MessageTokens& t); // message 620
void cancel_open_transfers(App& app);                            // at exit
int load_transfer_list(App& app);
void save_transfer_list(App& app);
void register_transfer_handlers(App& app);

// Download requests come from the search results or the browsed user's files.
enum class DownloadSource { search, browse };
void request_download(App& app, DownloadSource source, int index);

// Row operations. Downloads show in ls_transfer_in, uploads in ls_transfer_out; a list's rows
// are keyed by record id (TransferTable::rows), so compacting slots never moves a row.
const char* transfer_list_name(TransferDirection direction);
int transfer_slot_of(const App& app, std::uint64_t id); // the slot holding that record, or -1
int transfer_row(const App& app, int slot);             // its row in its list, or -1
int transfer_slot(const App& app, TransferDirection direction, int row); // a row's slot, or -1
// Takes the first free slot, else the last Done one, and shows the row; -1 when full.
int add_transfer(App& app, std::unique_ptr<TransferRecord> t);
std::string transfer_row_text(const TransferRecord& t, std::time_t now);
void update_transfer_row(App& app, int slot);
void remove_transfer(App& app, int slot); // frees the record, removes its row, compacts
void retry_transfer(App& app, int slot);
// Pending again with what the disk holds (no connection may be open): the server is asked
// for the row's user and name at the next run.
void restart_download(App& app, TransferRecord& t);
void close_transfer(App& app, int slot);
void fail_transfer(App& app, int slot, TransferError error); // the error shown, then closed
// Every byte moved: "successfully received" or "sent", with the time and rate, then closed.
void close_finished_transfer(App& app, int slot);
void show_transfer_count(App& app); // "Inbound Transfers: %d" when the count changed

// Transfer menu operations on the selected transfer.
void transfer_play(App& app);
void transfer_cancel(App& app);
void transfer_delete(App& app);
void transfer_clear(App& app, bool successful);

// transfer.txt lines.
struct TransferLine {
    int direction = 0;
    std::string user, filename, local_path;
    int link_speed = 0;
    long long size = 0, expected_size = 0, received = 0;
    std::string checksum; // a last field newer lines carry; empty in older ones
};
std::string format_transfer_line(const TransferRecord& t);
bool parse_transfer_line(const std::string& line, TransferLine& out);

} // namespace quavern
