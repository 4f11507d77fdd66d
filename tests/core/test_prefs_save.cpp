/*
 * Checks copy_preferences, which moves the preferences dialog's fields into the fixed Settings
 * record. Over-long texts are cut to fit their fields, and a path that cannot fit is refused
 * without anything cut being stored. Out-of-range port and sharing numbers keep the values already
 * stored instead of being refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "app/prefs_save.h"
#include "core/text.h"
#include "support/fixture.h"

using namespace quavern;
using namespace quavern::test;

namespace {

// True when a NUL byte lies within the field's N bytes, so text functions reading the field stop
// inside the array.
template <std::size_t N> bool ends_inside(const char (&field)[N]) {
    return std::memchr(field, '\0', N) != nullptr;
}

// Fields that pass every check, with the incoming path an existing directory, so each test changes
// only what it means to check.
PrefsFields valid(const TempDir& home) {
    PrefsFields f;
    f.user = "alice";
    f.password = "secret";
    f.server_host = "127.0.0.1";
    f.server_port = 8888;
    f.incoming_path = home.str();
    return f;
}

} // namespace

TEST(PrefsSave, OverLongTextsStayInsideTheirFields) {
    TempDir home;
    Settings s{};
    PrefsFields f = valid(home);
    std::string huge(5000, 'x');
    f.user = f.email = f.server_host = f.proxy_user = f.proxy_host = huge;
    f.password = f.server_password = f.proxy_password = huge;
    // The refusal is empty because over-long texts are cut, not refused. The 5000 bytes become 99
    // in the user name and 199 in the server host.
    EXPECT_EQ(copy_preferences(s, f).refusal, "");
    EXPECT_EQ(field_text(s.user_name), std::string(99, 'x'));
    EXPECT_EQ(field_text(s.server_host), std::string(199, 'x'));
    EXPECT_TRUE(ends_inside(s.email) && ends_inside(s.proxy_user) && ends_inside(s.proxy_host) &&
                ends_inside(s.password) && ends_inside(s.server_password) &&
                ends_inside(s.proxy_password));
    EXPECT_EQ(stored_password(s.password), std::string(password_limit, 'x'));
}

TEST(PrefsSave, LongPathsAreRefusedOrKeptNeverStoredCut) {
    TempDir home;
    Settings s{};
    set_field(s.incoming_path, "/old/");
    set_field(s.sounds[0], "/old.wav");
    // A real directory whose name with its final "/" would not fit the record.
    std::filesystem::path deep = home.path;
    // Adds 200-byte components until the path is at least 1023 characters long, so with its final
    // "/" it cannot fit.
    while (deep.string().size() < 1023)
        deep /= std::string(200, 'd');
    std::filesystem::create_directories(deep);
    std::string sound = (home.path / std::string(200, 's')).string() + std::string(300, 's');

    PrefsFields f = valid(home);
    f.incoming_path = deep.string();
    f.sound_downloaded = sound;
    // After the refusal, the stored incoming path and the first sound are both unchanged, even
    // though an over-long sound path was given as well.
    EXPECT_EQ(copy_preferences(s, f).refusal, "Your incoming path doesn't exist !");
    EXPECT_EQ(field_text(s.incoming_path), "/old/");
    EXPECT_EQ(field_text(s.sounds[0]), "/old.wav");
}

TEST(PrefsSave, PortsOutsideTheirRangeKeepTheStoredOnes) {
    TempDir home;
    Settings s{};
    s.server_port = 8875;
    s.proxy_port = 1080;
    PrefsFields f = valid(home);
    for (int port : {0, 65536, -1}) {
        // 0, 65536 and -1 lie outside 1 to 65535, so both stored ports stay; 65535 is taken.
        f.server_port = f.proxy_port = port;
        EXPECT_EQ(copy_preferences(s, f).refusal, "");
        EXPECT_EQ(s.server_port, 8875u) << port;
        EXPECT_EQ(s.proxy_port, 1080u) << port;
    }
    f.server_port = 65535;
    copy_preferences(s, f);
    EXPECT_EQ(s.server_port, 65535u);
}

TEST(PrefsSave, SharingNumbersOutOfRangeKeepTheOldOnesAndPerUserFitsTheSlots) {
    TempDir home;
    struct Case {
        int port, slots, per_user, rate;
        std::uint32_t want_port, want_slots, want_per_user, want_rate;
        const char* refusal;
    };
    // Row one shows that data port 0 is accepted. In row two, the port 65536, 101 slots, 0 per
    // user and a rate of -1 all keep the defaults 6699, 4, 1 and 0.
    const Case cases[] = {
        {0, 2, 2, 50, 0, 2, 2, 50, ""}, // port 0: no connections from others
        {65536, 101, 0, -1, 6699, 4, 1, 0, ""},
        {7000, 2, 3, 0, 7000, 4, 1, 0, "Uploads per user can not be more than upload slots !"},
    };
    for (const Case& c : cases) {
        Settings s{};
        make_default_settings(s, home.str(), 0);
        PrefsFields f = valid(home);
        f.share_enabled = false;
        f.data_port = c.port, f.upload_slots = c.slots, f.uploads_per_user = c.per_user;
        f.upload_rate_kb = c.rate;
        // In the refused row the data port 7000 is stored, while slots and per-user keep 4 and 1.
        EXPECT_EQ(copy_preferences(s, f).refusal, c.refusal) << c.port;
        EXPECT_EQ(s.share_enabled, 0u);
        EXPECT_EQ(s.data_port, c.want_port);
        EXPECT_EQ(s.upload_slots, c.want_slots);
        EXPECT_EQ(s.uploads_per_user, c.want_per_user);
        EXPECT_EQ(s.upload_rate_kb, c.want_rate);
    }
}
