// transfer.txt over arbitrary bytes: every accepted line keeps its fields sane and survives
// being written and read again; loading never fills more than the table holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/fixture.h"
#include "transfer/transfers.h"

using namespace quavern;
using namespace quavern::test;

namespace {

void check_line(const std::string& line) {
    TransferLine l;
    if (!parse_transfer_line(line, l)) return;
    if (l.direction != 0 || l.link_speed < 0 || l.link_speed > 10 || l.size < 0 ||
        l.expected_size < 0 || l.received < 0 || l.user.empty() || l.filename.empty() ||
        l.local_path.empty())
        std::abort();
    TransferRecord t;
    t.user = l.user;
    t.filename = l.filename;
    t.local_path = l.local_path;
    t.link_speed = l.link_speed;
    t.size = l.size;
    t.expected_size = l.expected_size;
    t.received = l.received;
    std::string written = format_transfer_line(t);
    written.pop_back();
    TransferLine again;
    // Names with spaces or line ends are never written by the save; the rest must come back.
    if (l.user.find_first_of(" \r\n") != std::string::npos ||
        l.filename.find_first_of("\r\n") != std::string::npos ||
        l.local_path.find_first_of("\r\n") != std::string::npos)
        return;
    if (!parse_transfer_line(written, again) || again.user != l.user ||
        again.filename != l.filename || again.local_path != l.local_path ||
        again.received != l.received || again.size != l.size)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        check_line(text.substr(start, end - start));
        start = end + 1;
    }

    static AppFixture* f = new AppFixture;
    f->app.transfers = TransferTable{};
    f->view.lists.clear();
    f->app.settings.autoload_transfers = 1;
    std::ofstream(user_file(f->app, "transfer.txt"), std::ios::binary) << text;
    load_transfer_list(f->app);
    if (f->app.transfers.slots.size() > std::size_t(max_transfers) ||
        f->view.lists["ls_transfer_in"].size() != f->app.transfers.slots.size())
        std::abort();
    return 0;
}
