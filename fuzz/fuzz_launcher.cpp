// The autostart entry as the user (or anything) left it: adding and removing our Exec line
// must end with exactly the wanted presence and keep every line of the user's own.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/launcher.h"
#include "core/app.h"
#include "support/fixture.h"

using namespace quavern;

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

int exec_lines(const std::vector<std::string>& lines, const std::string& exec) {
    int n = 0;
    for (const auto& l : lines)
        n += l.compare(0, exec.size(), exec) == 0;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::AppFixture* f = new test::AppFixture;
    App& app = f->app;
    app.program_path = "/usr/bin/quavern";
    std::filesystem::create_directories(app.home_dir + "/.config/autostart");
    std::string path = launcher_file(app);
    std::string exec = launcher_exec_line(app);
    std::string original(reinterpret_cast<const char*>(data), size);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << original;

    if (size > (1 << 20)) return 0; // left alone as not ours, by design
    bool wanted = size && (data[0] & 1);
    set_launcher_entry(app, wanted);
    bool exists = std::filesystem::exists(path);
    auto after = lines_of(exists ? read_all(path) : "");
    auto before = lines_of(original);
    if (wanted && exec_lines(after, exec) < 1) __builtin_trap();
    if (!wanted && exec_lines(after, exec) != 0) __builtin_trap();
    // Every line of the user's own is still there, in order.
    std::size_t next = 0;
    for (const auto& line : before) {
        if (line.compare(0, exec.size(), exec) == 0) continue;
        if (!exists) {
            // Removed only when nothing but our own lines was left.
            if (!line.empty() && line != "[Desktop Entry]" && line != "Type=Application" &&
                line != "Name=Quavern" && line != "Comment=Napster client and MP3 jukebox")
                __builtin_trap();
            continue;
        }
        while (next < after.size() && after[next] != line)
            ++next;
        if (next == after.size()) __builtin_trap();
        ++next;
    }
    // Setting it again changes nothing.
    std::string settled = exists ? read_all(path) : "";
    set_launcher_entry(app, wanted);
    std::string again = std::filesystem::exists(path) ? read_all(path) : "";
    if (again != settled) __builtin_trap();
    ::unlink(path.c_str());
    ::unlink((path + ".new").c_str());
    return 0;
}
