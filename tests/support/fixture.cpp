/*
 * Provides the common test base: a uniquely named temporary directory removed with its object, and
 * an App whose home is that directory with its in and out folders made. It also supplies
 * whole-file byte read and write helpers.
 */
#include "support/fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quavern::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quavern-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so it is given the string's own writable
    // buffer.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure instead of throwing, so the destructor cannot throw.
    std::filesystem::remove_all(path, ec);
}

AppFixture::AppFixture() {
    app.home_dir = home.str();
    std::filesystem::create_directories(home.path / ".ph" / "quavern" / "in");
    std::filesystem::create_directories(home.path / ".ph" / "quavern" / "out");
    // No test starts a real external player unless it names one.
    set_field(app.settings.player_path, "/bin/true");
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // Streaming a stream that failed to open copies nothing, which gives the empty string for
    // unreadable files.
    s << in.rdbuf();
    return s.str();
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace quavern::test
