// The server table: servers.txt, the built-in rows, the sort and the rows of ls_server.
#include "net/server_list.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>

#include "core/app.h"
#include "core/files.h"
#include "core/settings.h"
#include "core/text.h"
#include "net/transfer_names.h"

namespace quavern {

namespace {

// A user's own servers.txt may be large; a downloaded one never exceeds 80000 bytes.
constexpr std::size_t servers_file_max = 8 << 20;

// Classifies through unsigned char so bytes above 127 never reach isspace as negative values.
bool space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Splits on runs of whitespace into at most `most` words; leading and trailing blanks yield no
// empty words, and text after the last collected word is ignored.
std::vector<std::string_view> words_of(std::string_view line, std::size_t most) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (words.size() < most) {
        while (i < line.size() && space(line[i]))
            ++i;
        if (i == line.size()) break;
        std::size_t start = i;
        while (i < line.size() && !space(line[i]))
            ++i;
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The leading decimal number of a word, as scanf's %d reads it; nullopt without digits.
std::optional<long long> leading_number(std::string_view word) {
    std::size_t i = 0;
    bool negative = i < word.size() && word[i] == '-';
    if (i < word.size() && (word[i] == '-' || word[i] == '+')) ++i;
    if (i == word.size() || !std::isdigit(static_cast<unsigned char>(word[i]))) return {};
    long long value = 0;
    // Each step clamps to INT_MAX, so "99999999999" yields INT_MAX and "-7x" yields -7; a lone
    // sign has already returned nullopt above.
    for (; i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])); ++i)
        value = std::min<long long>(value * 10 + (word[i] - '0'), INT_MAX);
    return negative ? -value : value;
}

// Missing, digitless or negative words give -1, which count_text shows as an empty cell.
int count_of(const std::vector<std::string_view>& words, std::size_t index) {
    if (index >= words.size()) return -1;
    auto value = leading_number(words[index]);
    return value && *value >= 0 ? int(*value) : -1;
}

std::string cut(std::string_view word, std::size_t most) {
    return std::string(word.substr(0, most));
}

// Negative, zero or positive as a sorts before, with or after b in the chosen column.
int compare_column(const ServerEntry& a, const ServerEntry& b, int column) {
    // Columns follow the header order registered for the bt_server_* buttons, 0 the server name
    // through 6 the gigs; every value above 5 falls to gigs.
    switch (column) {
    case 0:
        // "Server" sorts by the name after its last backslash.
        return compare_nocase(remote_file_view(a.host), remote_file_view(b.host));
    case 1:
        return compare_nocase(a.address, b.address);
    case 2:
        return descending(a.port, b.port);
    case 3:
        return compare_nocase(a.network, b.network);
    case 4:
        return descending(a.users, b.users);
    case 5:
        return descending(a.files, b.files);
    default:
        return descending(a.gigs, b.gigs);
    }
}

std::string count_text(int value) {
    return value == -1 ? std::string() : format_thousands(value);
}

} // namespace

std::string redirector_host() {
    return default_server_host;
}

// Walks the text line by line, and a last line without a newline is still read; room counts only
// accepted rows, so skipped lines never use it up.
std::vector<ServerEntry> parse_servers_text(std::string_view bytes, std::size_t room) {
    std::vector<ServerEntry> rows;
    std::size_t pos = 0;
    while (pos < bytes.size() && rows.size() < room) {
        std::size_t end = std::min(bytes.find('\n', pos), bytes.size());
        std::string_view line = bytes.substr(pos, end - pos);
        pos = end + 1;
        // The line is cut at its first NUL as well as at server_line_max, so bytes after a NUL are
        // ignored.
        line = line.substr(0, std::min(line.find('\0'), server_line_max));
        if (line.find('.') == std::string_view::npos) continue;
        std::vector<std::string_view> words = words_of(line, 7);
        auto port = words.size() >= 2 ? leading_number(words[1]) : std::nullopt;
        if (!port || *port < 1 || *port > 65535) continue;
        ServerEntry e;
        e.special = server_listed;
        // Kind 2 marks rows read from the file; select_server uses it to prefer the address over
        // the name.
        e.kind = 2;
        e.address = cut(words[0], server_address_max);
        e.port = int(*port);
        if (words.size() > 2) e.network = cut(words[2], server_name_max);
        e.users = count_of(words, 3);
        e.files = count_of(words, 4);
        e.gigs = count_of(words, 5);
        if (words.size() > 6) e.host = cut(words[6], server_name_max);
        rows.push_back(std::move(e));
    }
    return rows;
}

void add_builtin_servers(App& app) {
    ServerListState& list = app.servers;
    // The view list is emptied together with the table so that no shown row outlives its entry.
    app.view->list_clear("ls_server");
    list.entries.clear();
    auto redirector = std::make_unique<ServerEntry>();
    redirector->special = server_redirector;
    redirector->kind = 1;
    redirector->host = redirector_host();
    redirector->port = redirector_port;
    redirector->network = "Napster";
    list.entries.push_back(std::move(redirector));
    const Settings& s = app.settings;
    std::string host = field_text(s.server_host);
    // When the settings point at the redirector itself, a second row would repeat it, so only the
    // redirector row stays.
    if (host == redirector_host()) return;
    auto configured = std::make_unique<ServerEntry>();
    configured->special = server_default;
    configured->kind = int(s.server_type);
    configured->host = host;
    configured->port = int(s.server_port);
    list.entries.push_back(std::move(configured));
}

int load_server_list(App& app) {
    std::string bytes;
    // Fails before the table is touched, so a missing or unreadable file leaves the current rows
    // and view as they are.
    if (!read_file_bounded(user_file(app, "servers.txt"), servers_file_max, bytes)) return -1;
    add_builtin_servers(app);
    auto& entries = app.servers.entries;
    // Room is server_slots minus the one or two built-in rows, so the table never grows past
    // server_slots.
    for (ServerEntry& e : parse_servers_text(bytes, server_slots - entries.size()))
        entries.push_back(std::make_unique<ServerEntry>(std::move(e)));
    sort_server_list(app);
    show_server_list(app);
    return 0;
}

void start_server_list(App& app) {
    if (load_server_list(app) == 0) return;
    add_builtin_servers(app);
    sort_server_list(app);
    show_server_list(app);
}

void sort_server_list(App& app) {
    // A stored column out of range is clamped to 6, the gigs column.
    int column = int(std::min<std::uint32_t>(app.settings.server_list_sort, 6));
    auto& entries = app.servers.entries;
    // Built-in rows lead through special, and kind groups the rest; stable_sort keeps the file
    // order among rows that are equal in the chosen column.
    std::stable_sort(entries.begin(), entries.end(), [column](const auto& a, const auto& b) {
        if (a->special != b->special) return a->special > b->special;
        if (a->kind != b->kind) return a->kind < b->kind;
        return compare_column(*a, *b, column) < 0;
    });
}

std::string server_row(const ServerEntry& e) {
    std::string mark = e.special == server_redirector ? "* REDIRECTOR *"
                       : e.special == server_default  ? "* DEFAULT *"
                                                      : e.address;
    // Seven tab-separated cells in header order; counts of -1 become empty cells.
    return e.host + "\t" + mark + "\t" + std::to_string(e.port) + "\t" + e.network + "\t" +
           count_text(e.users) + "\t" + count_text(e.files) + "\t" + count_text(e.gigs);
}

void show_server_list(App& app) {
    std::vector<std::string> rows;
    rows.reserve(app.servers.entries.size());
    for (const auto& e : app.servers.entries)
        rows.push_back(to_display_charset(app, server_row(*e)));
    app.view->list_clear("ls_server");
    app.view->list_append("ls_server", rows);
}

} // namespace quavern
