// transfer.txt: the unfinished downloads kept between runs.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/files.h"
#include "net/transfer_names.h"
#include "net/wire.h"
#include "transfer/transfer_states.h"
#include "transfer/transfers.h"

namespace quavern {

namespace {

constexpr std::size_t longest_line = 999;
constexpr long long largest_size = 1LL << 50;

// A checksum as servers send it: hexadecimal digits, maybe a "-size" suffix; nothing that
// would break the line.
bool plain_checksum(const std::string& s) {
    return !s.empty() && s.size() <= 64 &&
           s.find_first_not_of("0123456789abcdefABCDEF-") == std::string::npos;
}

bool complete(long long received, long long expected, long long size) {
    return expected != 0 ? received >= expected : received >= size;
}

// Fields that would break the line's own syntax are not written at all.
bool writable(const TransferRecord& t) {
    auto clean = [](const std::string& s) {
        return !s.empty() && s.find_first_of("\"\r\n") == std::string::npos;
    };
    return clean(t.filename) && clean(t.local_path) && clean(t.user) &&
           t.user.find(' ') == std::string::npos;
}

} // namespace

std::string format_transfer_line(const TransferRecord& t) {
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, " %d %lld %lld %lld\n", t.link_speed, t.size,
                  t.expected_size, t.received);
    std::string line = std::to_string(int(t.direction)) + " " + t.user + " \"" + t.filename +
                       "\" \"" + t.local_path + "\"" + numbers;
    // The checksum comes last, after the fields older versions read, so they still load it.
    if (plain_checksum(t.checksum)) line.insert(line.size() - 1, " " + t.checksum);
    return line;
}

bool parse_transfer_line(const std::string& line, TransferLine& out) {
    MessageTokens t = tokenize(line);
    for (int i : {0, 4, 5, 6, 7})
        if (!all_digits(t[i]) || t[i].size() > 15) return false;
    if (t[1].empty() || t[2].empty() || t[3].empty()) return false;
    // A quote inside a field means the quoting was broken.
    for (int i : {1, 2, 3})
        if (t[i].find('"') != std::string::npos) return false;
    out.direction = int(parse_number(t[0], 0, 1'000'000));
    out.user = t[1];
    out.filename = t[2];
    out.local_path = t[3];
    long long speed = parse_number(t[4], 0, 1'000'000);
    out.link_speed = speed <= 10 ? int(speed) : 0;
    out.size = parse_number(t[5], 0, largest_size);
    out.expected_size = parse_number(t[6], 0, largest_size);
    out.received = parse_number(t[7], 0, largest_size);
    out.checksum = plain_checksum(t[8]) ? t[8] : std::string();
    return out.direction == 0 && !complete(out.received, out.expected_size, out.size);
}

void save_transfer_list(App& app) {
    if (!app.settings.autoload_transfers) return;
    std::string text;
    for (const auto& t : app.transfers.slots) {
        // Uploads are the other side's to resume.
        if (!t || !is_download(*t) || is_whole(*t)) continue;
        if (complete(t->received, t->expected_size, t->size) || !writable(*t)) continue;
        text += format_transfer_line(*t);
    }
    // A write cut by a full disk or a kill keeps the last whole list; failures stay silent.
    replace_file(user_file(app, "transfer.txt"), text);
}

// Reads one line of at most `longest_line` bytes; longer lines are skipped whole.
static bool read_line(std::FILE* f, std::string& line, bool& too_long) {
    char chunk[longest_line + 2];
    line.clear();
    too_long = false;
    while (std::fgets(chunk, sizeof chunk, f)) {
        std::size_t n = std::strlen(chunk);
        bool ended = n > 0 && chunk[n - 1] == '\n';
        if (!too_long) line.append(chunk, n);
        if (line.size() > longest_line + 1) too_long = true;
        if (ended) return true;
    }
    return !line.empty() || too_long;
}

int load_transfer_list(App& app) {
    if (!app.settings.autoload_transfers) return -1;
    std::FILE* f = std::fopen(user_file(app, "transfer.txt").c_str(), "rbe");
    if (!f) return -1;
    int accepted = 0;
    std::string line;
    bool too_long = false;
    auto& slots = app.transfers.slots;
    while (int(slots.size()) < max_transfers && read_line(f, line, too_long)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (too_long || line.empty() || line.size() > longest_line) continue;
        TransferLine l;
        if (!parse_transfer_line(line, l)) continue;
        struct stat st {};
        bool exists = ::stat(l.local_path.c_str(), &st) == 0;
        bool fits =
            l.received == 0 ? !exists : exists && S_ISREG(st.st_mode) && st.st_size == l.received;
        if (!fits) continue;
        auto t = std::make_unique<TransferRecord>();
        enter_state(*t, TransferState::pending, app.clock->now());
        t->direction = TransferDirection::download; // the only lines kept
        t->user = l.user;
        t->filename = l.filename;
        t->local_path = l.local_path;
        t->link_speed = l.link_speed;
        t->size = l.size;
        t->expected_size = l.expected_size;
        t->received = t->offset = l.received;
        t->checksum = l.checksum;
        t->number = ++accepted;
        add_transfer(app, std::move(t)); // never full: the loop stops at max_transfers
    }
    std::fclose(f);
    // New requests continue after the loaded numbers, so no two rows share one.
    if (app.transfers.counter < accepted) app.transfers.counter = accepted;
    return 0;
}

} // namespace quavern
