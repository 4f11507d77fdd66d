// The shared index over 10,000 MP3 files in 100 folders:
// - indexing from nothing, against the floor of reading the first 299,008 bytes of each
//   file and hashing them (OpenSSL MD5, the same paths in a list): target <= 1.3;
// - a restart over the unchanged folder (cache file present), against a plain stat walk of
//   the same tree: target <= 2;
// - the resident memory the finished index of 10,000 files adds, in a fresh process:
//   target <= 10 MiB.
// Each file is a hard link to one of four lame-made songs of about 330 KB, so every file is
// read and hashed in full while the tree costs little disk. Exits non-zero when a target is
// missed or a side cannot run. QUAVERN_BENCH_PAIRS changes the pairs (at least 5);
// QUAVERN_BENCH_ONLY=index|restart|memory runs one of the three (for a profile).
#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app.h"
#include "media/mpeg_facts.h"
#include "support/fixture.h"
#include "support/mp3_fixtures.h"
#include "support/pairs.h"
#include "transfer/shared_checksum.h"
#include "transfer/shared_index.h"
#include "transfer/shared_index_cache.h"

using namespace quavern;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int folders = 100, per_folder = 100, files = folders * per_folder;

int pair_count(int fallback) {
    return int(bench::env_number("QUAVERN_BENCH_PAIRS", fallback, 5));
}

double seconds_since(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// Nothing is drawn: the figure is the indexing itself.
struct NullView : test::RecordingView {
    void set_text(std::string_view, const std::string&) override {}
};

// The tree is made once and kept in the build folder: home/.ph/quavern/out/...
std::string home_dir() {
    static std::string home = [] {
        std::string root = std::string(QUAVERN_BINARY_DIR) + "/bench-data/share";
        std::string done = root + "/.complete";
        if (fs::exists(done)) return root;
        fs::remove_all(root);
        fs::create_directories(root + "/seed");
        test::Mp3Options cbr, vbr, mono, tagged;
        vbr.vbr = true, vbr.bitrate = 2;
        mono.mono = true, mono.bitrate = 64, mono.sample_rate = 22050;
        tagged.title = "Bench", tagged.artist = "Quavern";
        std::vector<std::string> seeds = {test::make_mp3(root + "/seed", "cbr.mp3", 21, cbr),
                                          test::make_mp3(root + "/seed", "vbr.mp3", 21, vbr),
                                          test::make_mp3(root + "/seed", "mono.mp3", 42, mono),
                                          test::make_mp3(root + "/seed", "tagged.mp3", 21, tagged)};
        for (int f = 0; f < folders; ++f) {
            std::string folder = root + "/.ph/quavern/out/Album " + std::to_string(f);
            fs::create_directories(folder);
            for (int i = 0; i < per_folder; ++i)
                fs::create_hard_link(seeds[std::size_t(i) % seeds.size()],
                                     folder + "/Track " + std::to_string(i) + ".mp3");
        }
        std::ofstream(done) << "";
        return root;
    }();
    return home;
}

std::string out_dir() {
    return home_dir() + "/.ph/quavern/out";
}

std::vector<std::string> all_paths() {
    std::vector<std::string> paths;
    for (const auto& e : fs::recursive_directory_iterator(out_dir()))
        if (e.is_regular_file()) paths.push_back(e.path().string());
    return paths;
}

// The floor: open, read the checksum's bytes, hash, close; nothing else.
double floor_read_and_hash(const std::vector<std::string>& paths) {
    static std::vector<unsigned char> buffer(checksum_bytes);
    static EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr); // looked up once, as the index does
    if (!md5) return -1;
    auto t0 = Steady::now();
    int hashed = 0;
    for (const std::string& p : paths) {
        int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        std::size_t got = 0;
        while (got < buffer.size()) {
            ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
            if (n <= 0) break;
            got += std::size_t(n);
        }
        ::close(fd);
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        hashed += EVP_Digest(buffer.data(), got, md, &length, md5, nullptr) == 1;
    }
    double t = seconds_since(t0);
    return hashed == files ? t : -1;
}

// Cache-less (first start) or with the cache (restart); the index's own timing.
double index_folder(bool keep_cache) {
    std::string cache = home_dir() + "/.ph/quavern/" + share_cache_name;
    if (!keep_cache) fs::remove(cache);
    NullView view;
    ManualClock clock; // the per-step budget then never cuts a step: the pump's share back to back
    App app(view, clock);
    app.home_dir = home_dir();
    make_default_settings(app.settings, app.home_dir, 0);
    app.hooks.mpeg_facts = mpeg_facts;
    auto t0 = Steady::now();
    start_share_index(app);
    while (app.share.indexing())
        share_step(app);
    double t = seconds_since(t0);
    bool good = app.share.files.size() == std::size_t(files) &&
                app.share.files.front().frequency != 0 && fs::exists(cache);
    return good ? t : -1;
}

void walk(const std::string& dir, int& n) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::string full = dir + "/" + e->d_name;
        struct stat st;
        if (stat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            walk(full, n);
        else if (S_ISREG(st.st_mode))
            ++n;
    }
    closedir(d);
}

double stat_walk() {
    auto t0 = Steady::now();
    int n = 0;
    walk(out_dir(), n);
    double t = seconds_since(t0);
    return n == files ? t : -1;
}

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The memory a finished index adds, measured by a fresh run of this program so nothing
// measured before (freed pages malloc keeps) hides it. Prints KiB.
int memory_child() {
    NullView view;
    ManualClock clock;
    App app(view, clock);
    app.home_dir = home_dir();
    make_default_settings(app.settings, app.home_dir, 0);
    app.hooks.mpeg_facts = mpeg_facts;
    fs::remove(home_dir() + "/.ph/quavern/" + share_cache_name);
    // Shown apart: OpenSSL's first use (its providers) is a cost of the library, once.
    long start = resident_kib();
    md5_hex(std::string(4096, '\0'));
    long before = resident_kib();
    start_share_index(app);
    while (app.share.indexing())
        share_step(app);
    if (app.share.files.size() != std::size_t(files)) return 1;
    long after = resident_kib();
    std::printf("%ld %ld\n", after - before, after - start);
    return 0;
}

// KiB the index adds, without and with OpenSSL's first use; false when it cannot run.
bool index_memory(long& index_kib, long& whole_kib) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = 0;
    std::string command = std::string("QUAVERN_BENCH_ONLY=memory-child '") + self + "'";
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return false;
    bool read = std::fscanf(p, "%ld %ld", &index_kib, &whole_kib) == 2;
    return pclose(p) == 0 && read && index_kib >= 0;
}

// report()'s status, or 3 when the median ratio misses the target.
int gate(const bench::Report& r, const std::vector<bench::Pair>& pairs, int asked) {
    int status = bench::report(r, pairs, asked);
    std::vector<double> ratios;
    for (const auto& p : pairs)
        if (p.complete()) ratios.push_back(p.measured / p.baseline);
    double median = bench::spread_of(ratios).median;
    if (status == 0 && median > r.target) status = 3;
    return status;
}

} // namespace

int main() {
    const char* only_text = std::getenv("QUAVERN_BENCH_ONLY");
    std::string only = only_text ? only_text : "";
    if (only == "memory-child") return memory_child();
    const std::vector<std::string> paths = all_paths();
    if (paths.size() != std::size_t(files)) {
        std::printf("FAILED: the bench tree holds %zu files, not %d\n", paths.size(), files);
        return 2;
    }
    auto wanted = [&](const char* part) { return only.empty() || only == part; };
    int status = 0;
    int pairs = pair_count(5);
    if (wanted("index")) {
        auto first = bench::alternate_pairs(
            pairs, [&] { return floor_read_and_hash(paths); }, [] { return index_folder(false); });
        status = std::max(status, gate({"indexing 10,000 files", "s", "read+MD5 floor",
                                        "share index", 1.3, bench::Goal::at_most},
                                       first, pairs));
    }

    if (wanted("restart")) {
        index_folder(false); // the cache the restarts read
        int restart_pairs = pair_count(21);
        auto restart =
            bench::alternate_pairs(restart_pairs, stat_walk, [] { return index_folder(true); });
        status = std::max(status, gate({"restart over the unchanged folder", "s", "plain stat walk",
                                        "share index", 2.0, bench::Goal::at_most},
                                       restart, restart_pairs));
    }

    if (!wanted("memory")) return status;
    long index_kib = 0, whole_kib = 0;
    if (!index_memory(index_kib, whole_kib)) {
        std::printf("index of 10,000 files: FAILED: the measuring run could not run\n");
        return std::max(status, 1);
    }
    // Gated on the larger figure: OpenSSL's first use counted in.
    bool met = whole_kib <= 10 * 1024;
    std::printf("index of 10,000 files: %.2f MiB resident added (%.2f MiB with OpenSSL's first "
                "use), target <= 10: %s\n",
                double(index_kib) / 1024, double(whole_kib) / 1024, met ? "met" : "MISSED");
    if (!met) status = std::max(status, 3);
    return status;
}
