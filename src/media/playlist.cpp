/*
 * Builds the play list from MP3 files and from .m3u/.qpl list files, and writes it back as .m3u.
 * add_playlist_file reads one song's tags and first frame into an entry. Appending and loading go
 * through for_each_listed_song, which feeds each listed name to add_playlist_file until the list
 * reaches PlaylistState::capacity. ListFile closes the opened stream on every return path, and
 * saving writes a temporary file that is renamed over the target.
 */
#include "media/playlist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "core/app.h"
#include "media/mpg_reader.h"
#include "media/playlist_file.h"
#include "media/regular_file.h"

namespace quavern {

namespace {

// This is the longest line kept when appending. Loading allows 1023 characters, and a
// folder-joined name over 1023 characters is skipped.
constexpr std::size_t append_line_max = 999;
constexpr std::size_t load_line_max = 1023;
constexpr std::size_t joined_path_max = 1023;

struct ListFile {
    std::FILE* f;
    ~ListFile() {
        if (f) std::fclose(f);
    }
};

} // namespace

std::string default_playlist_path(const App& app) {
    return user_file(app, "default.m3u");
}

int add_playlist_file(App& app, const std::string& path) {
    auto& list = app.playlist;
    // The checks run in the order of the return codes: capacity first, then a regular file, then
    // opening it.
    if (list.entries.size() >= PlaylistState::capacity) return -1;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -2;
    ListFile in{open_song(path)};
    if (!in.f) return -3;

    auto entry = std::make_unique<PlayListEntry>();
    read_id3_tags(path, in.f, entry->artist, entry->title, 1000);
    auto info = std::make_unique<MpgInfo>();
    info->file_size = st.st_size;
    read_first_frame(*info, in.f);

    entry->path = path;
    entry->size = st.st_size;
    entry->version = info->version;
    entry->mpeg25 = info->mpeg25;
    entry->layer = info->layer;
    entry->mode = info->mode;
    entry->bitrate = shown_bitrate(*info);
    entry->frequency = info->frequency;
    entry->length_ms = info->length_ms;
    entry->vbr = info->vbr;
    list.entries.push_back(std::move(entry));
    return int(list.entries.size()) - 1;
}

namespace {

// Calls add(song) for every song a list file names (a .qpl line's path, a .m3u line as
// written), skipping over-long and empty lines, while the play list has room.
template <class Add>
void for_each_listed_song(App& app, std::FILE* in, bool qpl, std::size_t line_max, Add add) {
    std::string line;
    LineRead r;
    // Capacity is checked before each line, so reading stops as soon as the play list is full.
    while (app.playlist.entries.size() < PlaylistState::capacity &&
           (r = read_list_line(in, line, line_max)) != LineRead::end) {
        // An over-long line is skipped whole, since read_list_line has already read through it.
        if (r == LineRead::too_long) continue;
        std::string song = line;
        if (qpl) {
            auto p = qpl_path(line);
            if (!p) continue;
            song = *p;
        }
        if (!song.empty()) add(std::move(song));
    }
}

} // namespace

int append_playlist_file(App& app, const std::string& path) {
    ListFile in{open_regular(path)};
    if (!in.f) return -1;
    int added = 0;
    for_each_listed_song(app, in.f, is_qpl_name(path), append_line_max, [&](std::string song) {
        if (add_playlist_file(app, song) >= 0) ++added;
    });
    return added;
}

int load_playlist_file(App& app, const std::string& path) {
    std::string file = path.empty() ? default_playlist_path(app) : path;
    // The default list is always read as .m3u.
    bool qpl = !path.empty() && is_qpl_name(path);
    std::size_t slash = file.rfind('/');
    // prefix keeps its trailing slash: /music/list.m3u gives /music/, and a bare name gives an
    // empty prefix.
    std::string prefix = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    ListFile in{open_regular(file)};
    if (!in.f) return -1;

    app.playlist.entries.clear();
    for_each_listed_song(app, in.f, qpl, load_line_max, [&](std::string song) {
        // for_each_listed_song passes only non-empty names, so song[0] exists.
        if (song[0] != '/') {
            song = prefix + song;
            if (song.size() > joined_path_max) return;
        }
        add_playlist_file(app, song);
    });
    // After a load no entry is current.
    app.playlist.current = 0;
    refresh_playlist_view(app);
    return 0;
}

int save_playlist_file(App& app, const std::string& path) {
    std::string file = path.empty() ? default_playlist_path(app) : path;
    // The default list is created owner-only (0600); other lists get 0666, less the umask.
    bool is_default = file == default_playlist_path(app);
    if (app.playlist.entries.empty()) {
        // An empty list removes the file instead of writing an empty one, and returns 0 even when
        // there was no file.
        unlink(file.c_str());
        return 0;
    }
    // Written beside the target and renamed over it, so a failed write keeps the old list.
    std::string temp = file + ".new";
    // O_NOFOLLOW refuses a symbolic link at the temporary name.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                  is_default ? 0600 : 0666);
    if (fd < 0) return -1;
    std::FILE* out = fdopen(fd, "w");
    if (!out) {
        close(fd);
        unlink(temp.c_str());
        return -1;
    }
    for (auto& e : app.playlist.entries) {
        // A name holding a line break cannot be written as one line: leave it out.
        if (e->path.find_first_of("\r\n") != std::string::npos) continue;
        std::fputs(e->path.c_str(), out);
        std::fputc('\n', out);
    }
    // Data is flushed and synced before the rename, and fclose runs even when that fails. Any
    // failure removes the temporary file and leaves the target as it was.
    bool ok = std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), file.c_str()) != 0) {
        unlink(temp.c_str());
        return -1;
    }
    return 0;
}

} // namespace quavern
