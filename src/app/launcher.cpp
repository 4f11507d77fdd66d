/*
 * Keeps the autostart desktop entry in the user's config folder in step with the autostart
 * preference. When no file exists and autostart is wanted, it writes a full entry. An existing
 * file gets the Exec line appended when it is missing. When autostart is unwanted, the Exec line
 * is removed, and the file is either deleted, if only the generated lines and blanks remain, or
 * rewritten through a temporary file. Lines are matched by the prefix from launcher_exec_line, so
 * writing and matching always use the same text.
 */
#include "app/launcher.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/app.h"

namespace quavern {

namespace {

// The lines written around the Exec line when the entry is created; they alone do not keep
// the file alive once the Exec line goes.
const char* const entry_lines[] = {"[Desktop Entry]", "Type=Application", "Name=Quavern",
                                   "Comment=Napster client and MP3 jukebox"};
// One MiB; reading one byte beyond it shows that a file is too large.
constexpr std::size_t file_limit = 1 << 20;

// Blank lines count like the generated lines, so a file made only of these is deleted when the
// Exec line goes.
bool is_entry_line(const std::string& line) {
    if (line.empty()) return true;
    for (const char* l : entry_lines)
        if (line == l) return true;
    return false;
}

// readlink does not end the text with a zero, so only n bytes are used; a failure falls back to
// the bare program name.
std::string own_path(const App& app) {
    if (!app.program_path.empty()) return app.program_path;
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string("quavern");
}

// Desktop entries quote an Exec argument holding blanks or quoting characters.
std::string quoted(const std::string& path) {
    // Example: /opt/my app/q is written as "/opt/my app/q" in quotes, and a $ inside becomes \$.
    if (path.find_first_of(" \t\"'\\`$") == std::string::npos) return path;
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

bool write_file(const std::string& path, const std::string& text, bool append) {
    // O_NOFOLLOW refuses a symbolic link as the final name; new files get mode 0600, and a short
    // write counts as a failure.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
    int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    return ::close(fd) == 0 && ok;
}

} // namespace

std::string launcher_file(const App& app) {
    return app.home_dir + "/.config/autostart/quavern.desktop";
}

std::string launcher_exec_line(const App& app) {
    return "Exec=" + quoted(own_path(app));
}

void set_launcher_entry(App& app, bool wanted) {
    if (app.home_dir.empty()) return;
    std::string path = launcher_file(app);
    std::string exec = launcher_exec_line(app);
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file is treated as absent.
    if (!in) {
        if (!wanted) return;
        ::mkdir((app.home_dir + "/.config").c_str(), 0700);
        ::mkdir((app.home_dir + "/.config/autostart").c_str(), 0700);
        std::string text;
        for (const char* l : entry_lines)
            text += std::string(l) + "\n";
        write_file(path, text + exec + "\n", false);
        return;
    }

    std::string content;
    content.resize(file_limit + 1);
    in.read(content.data(), std::streamsize(content.size()));
    content.resize(std::size_t(in.gcount()));
    if (content.size() > file_limit) return; // not an entry of ours; leave it alone

    bool present = false, others = false;
    std::vector<std::string> kept;
    std::size_t at = 0;
    while (at < content.size()) {
        std::size_t end = content.find('\n', at);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(at, end - at);
        at = end + 1;
        // A prefix match, so every line starting with the Exec text is dropped and marks the entry
        // as present.
        if (line.compare(0, exec.size(), exec) == 0) {
            present = true;
            continue;
        }
        if (!is_entry_line(line)) others = true;
        kept.push_back(line);
    }

    // Nothing is written when the file already matches the wish.
    if (present == wanted) return;
    if (wanted) {
        // A last line without a line end gets one first, so the Exec line starts on its own line.
        bool needs_break = !content.empty() && content.back() != '\n';
        write_file(path, (needs_break ? "\n" : "") + exec + "\n", true);
        return;
    }
    if (!others) {
        ::unlink(path.c_str());
        return;
    }
    // The rest of the user's lines replace the file in one step.
    std::string text;
    for (const auto& line : kept)
        text += line + "\n";
    // rename swaps the new text in one step; on any failure the temporary file is removed.
    std::string temp = path + ".new";
    if (!write_file(temp, text, false) || std::rename(temp.c_str(), path.c_str()) != 0)
        ::unlink(temp.c_str());
}

} // namespace quavern
