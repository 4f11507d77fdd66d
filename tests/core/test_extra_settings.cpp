// quavern.ini: settings beside the fixed record, read over the defaults and replaced whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/extra_settings.h"
#include "support/fixture.h"

namespace quavern {
namespace {

TEST(ExtraSettings, ValuesReadOverTheDefaults) {
    const std::string long_name = "#" + std::string(max_channel_name, 'x');
    struct Case {
        std::string text;
        std::string channels;
    } cases[] = {
        {"", ""},
        {"channels=#a #b\n", "#a #b"},
        {" channels =  #a   #b  \r\n", "#a #b"},       // spaces and a CRLF line end
        {"other=1\nchannels=#a\nbroken line\n", "#a"}, // unknown keys and lines skipped
        {"channels=#a\nchannels=#b", "#b"},            // the last one wins
        {"channels=#a\x01 #b\n", ""},                  // a control byte: the default
        {"channels=" + long_name + "\n", ""},          // a name too long
        {"channels=#1 #2 #3 #4 #5 #6 #7 #8 #9 #10 #11 #12 #13 #14 #15 #16 #17 #18 #19 #20 #21",
         ""}, // too many names
        {"channels=a=b\n", "a=b"},
        {std::string("chan\0nels=#a\n", 13), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_extra_settings(c.text).join_channels, c.channels) << c.text;
}

TEST(ExtraSettings, SavedPrivatelyAndReadBack) {
    test::AppFixture f;
    const std::string path = user_file(f.app, extra_settings_name);
    load_extra_settings(f.app); // no file yet: the defaults
    EXPECT_EQ(f.app.extra.join_channels, "");
    f.app.extra.join_channels = "#a #b";
    ASSERT_EQ(save_extra_settings(f.app), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(test::read_bytes(path), "channels=#a #b\n");
    f.app.extra = {};
    load_extra_settings(f.app);
    EXPECT_EQ(f.app.extra.join_channels, "#a #b");
    // A file that cannot be replaced keeps the last whole one.
    ::chmod(user_dir(f.app).c_str(), 0500);
    f.app.extra.join_channels = "#c";
    EXPECT_EQ(save_extra_settings(f.app), geteuid() == 0 ? 0 : -1);
    ::chmod(user_dir(f.app).c_str(), 0700);
    if (geteuid() != 0) {
        EXPECT_EQ(test::read_bytes(path), "channels=#a #b\n");
    }
}

} // namespace
} // namespace quavern
