// hotlist.txt over arbitrary bytes: every entry read is a usable name, the table never grows
// past its 500 slots, and what is written back reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "net/hotlist_file.h"
#include "support/fixture.h"

using namespace quavern;
using namespace quavern::test;

namespace {

// Rejects an empty name, one longer than hotlist_name_limit, and one holding a NUL, a space or any
// byte from tab through carriage return (tab, line feed, vertical tab, form feed, carriage
// return).
bool usable(const std::string& name) {
    if (name.empty() || name.size() > hotlist_name_limit) return false;
    for (char c : name)
        if (c == '\0' || c == ' ' || (c >= '\t' && c <= '\r')) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<HotlistLine> lines = parse_hotlist_text(bytes);
    if (lines.size() > max_hotlist) std::abort();
    std::vector<std::unique_ptr<HotlistEntry>> entries;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!usable(lines[i].name)) std::abort();
        entries.push_back(std::make_unique<HotlistEntry>());
        entries.back()->name = lines[i].name;
        entries.back()->alert = lines[i].alert;
    }
    // Round trip: the entries built from the parsed lines are formatted and parsed again, and must
    // give the same count and the same name and alert at each position.
    std::vector<HotlistLine> again = parse_hotlist_text(format_hotlist_text(entries));
    if (again.size() != lines.size()) std::abort();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (again[i].name != lines[i].name || again[i].alert != lines[i].alert) std::abort();

    // Created on the first call and kept across runs; each run overwrites hotlist.txt under it.
    static AppFixture* f = new AppFixture;
    std::ofstream(user_file(f->app, "hotlist.txt"), std::ios::binary) << bytes;
    // The loader reading the same bytes must succeed and give as many entries and tree rows as the
    // parser gave lines.
    if (load_hotlist(f->app) != 0 || f->app.hotlist.entries.size() != lines.size() ||
        f->view.tree_children("tr_hotlist").size() != lines.size())
        std::abort();
    return 0;
}
