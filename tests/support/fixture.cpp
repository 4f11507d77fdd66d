#include "support/fixture.h"

#include <cstdlib>
#include <stdexcept>

namespace quavern::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quavern-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

AppFixture::AppFixture() {
    app.home_dir = home.str();
    std::filesystem::create_directories(home.path / ".ph" / "quavern" / "in");
    std::filesystem::create_directories(home.path / ".ph" / "quavern" / "out");
    // No test starts a real external player unless it names one.
    set_field(app.settings.player_path, "/bin/true");
}

}  // namespace quavern::test
