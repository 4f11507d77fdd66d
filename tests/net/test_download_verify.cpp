// A finished MPEG download is walked frame by frame in later pump runs: a broken chain or a
// play length far from the announced one shows as Damaged, with the byte where it breaks.
#include <gtest/gtest.h>

#include "media/mpeg_verify.h"
#include "support/download_rig.h"
#include "support/mp3_fixtures.h"
#include "transfer/transfers.h"

using namespace quavern;
using namespace quavern::test;

namespace {

// Outcome of one run. error starts at -1, a value no case expects, so a run that stops early
// cannot pass.
struct Verified {
    int error = -1;
    bool walked_later = false; // the row was Done before its walk ended
    DownloadRig rig;
};

// Downloads `data` from a scripted peer with the MPEG walk hook set. Once the row is Done, it
// pumps up to 1000 more runs while a walk is pending, then records the row's error.
void download(Verified& v, const std::string& data, int announced_seconds) {
    v.rig.app.hooks.mpeg_walk = start_mpeg_walk;
    PeerScript s;
    s.data = data;
    ScriptedPeer peer(s);
    v.rig.start(peer, (long long)data.size());
    v.rig.row().seconds = announced_seconds;
    ASSERT_TRUE(v.rig.drive_until_done());
    // Read before pumping, so it tells whether the walk was still running when the row reached
    // Done.
    v.walked_later = v.rig.row().verify != nullptr;
    for (int i = 0; i < 1000 && v.rig.row().verify; ++i)
        run_transfers(v.rig.app, true);
    v.error = v.rig.row().error;
}

} // namespace

TEST(DownloadVerify, DamagedFilesAreToldApartFromWholeOnes) {
    const std::string frames = mpeg_frames(FrameShape{}, 2000); // 52.2 s, 834,000 bytes
    const long long n = (long long)frames.size();
    // 834,000 bytes over 2000 frames is 417 each. The last frame therefore starts at 1999 × 417 =
    // 833,583, and the cut case breaks there. A length of 0 skips the length check, 54 s is within
    // 2 s of 52, and 57 s is not.
    struct Case {
        const char* name;
        std::string data;
        int seconds;
        int error;
        const char* line;
    } cases[] = {
        {"whole", frames, 52, 0, nullptr},
        {"whole, length unknown", frames, 0, 0, nullptr},
        {"whole, within 2 s", frames, 54, 0, nullptr},
        {"cut short by its sharer", frames.substr(0, std::size_t(n - 10)), 52, error_damaged,
         "damaged: its frames break at byte 833,583 !"},
        {"zero-filled", std::string(std::size_t(n), '\0'), 52, error_damaged,
         "damaged: its frames break at byte 0 !"},
        {"not MPEG at all", std::string(std::size_t(n), 'x'), 0, error_damaged,
         "damaged: its frames break at byte 0 !"},
        {"plays 5 s less than announced", frames, 57, error_damaged,
         "damaged: it plays 52 s, not the 57 s announced !"},
    };
    for (const Case& c : cases) {
        Verified v;
        download(v, c.data, c.seconds);
        EXPECT_EQ(v.error, c.error) << c.name;
        EXPECT_TRUE(v.walked_later) << c.name;
        EXPECT_EQ(v.rig.row().verify, nullptr) << c.name;
        const std::string row = v.rig.view.lists["ls_transfer_in"][0];
        // The list row names the state between tabs: Damaged for any error, Done otherwise.
        EXPECT_NE(row.find(c.error ? "\tDamaged\t" : "\tDone\t"), std::string::npos)
            << c.name << ": " << row;
        if (c.line) {
            EXPECT_TRUE(v.rig.view.has_line("[1] File " + v.rig.path() + " " + c.line)) << c.name;
        }
    }
}
