/*
 * Exercises uploads through UploadRig. share() places a file under the shared folder and returns
 * its shared name, and ask() puts a user's request for a name to the program. frames() returns the
 * frames sent to the server since its previous call, and ScriptedDownloader connects to the data
 * port while drive() runs the program until a condition holds. The tests cover the port announced
 * at login and on change, the per-user and total slot limits, a whole transfer and a resume,
 * cancelling from the outbound list's menu, and keeping upload rows out of the download menu.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/connection.h"
#include "net/wire.h"
#include "support/scripted_peer.h"
#include "support/upload_rig.h"
#include "transfer/transfers.h"
#include "transfer/uploads.h"

using namespace quavern;
using namespace quavern::test;

namespace {

struct Uploads : ::testing::Test, UploadRig {};

} // namespace

TEST_F(Uploads, LoginAnnouncesTheDataPortAndAChangeWhileOnlineSends703) {
    app.nap.state = nap_connected;
    send_login(app);
    // Only type-2 payloads are kept; the login's third token carries the data port.
    auto login = payloads(frames(), 2);
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(tokenize(login[0])[2], std::to_string(port));

    app.nap.state = nap_logged_in;
    int other = free_port();
    // A changed port setting while logged in is picked up by the next run_transfers, which sends
    // 703 with the new port. Turning sharing off sends 703 with "0", and a run with nothing
    // changed sends nothing.
    app.settings.data_port = std::uint32_t(other);
    run_transfers(app, true); // the pump sees the new setting
    EXPECT_EQ(payloads(frames(), 703), std::vector<std::string>{std::to_string(other)});
    app.settings.share_enabled = 0;
    run_transfers(app, true);
    EXPECT_EQ(payloads(frames(), 703), std::vector<std::string>{"0"});
    run_transfers(app, true);
    EXPECT_TRUE(frames().empty()); // announced once
}

TEST_F(Uploads, APortThatCannotBeBoundIsSaidAndTheLoginCarriesZero) {
    // A listener already holding a free port makes that port unusable for the program.
    int busy = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(std::uint16_t(free_port()));
    ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(busy, 1), 0);
    // With the rig's data port closed, the login has to open the port named by the setting, which
    // busy already holds.
    close_data_port(app);
    app.settings.data_port = ntohs(a.sin_port);
    app.nap.state = nap_connected;
    send_login(app);
    ::close(busy);
    EXPECT_TRUE(
        view.has_line("Unable to listen on data port " + std::to_string(ntohs(a.sin_port))));
    auto login = payloads(frames(), 2);
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(tokenize(login[0])[2], "0");
}

TEST_F(Uploads, ARequestIsAcceptedWhileItsUserHasASlotAndRefusedWithTheLimitOtherwise) {
    // With two slots in all, bob's first request is accepted with a 608 and his second refused
    // with a 619. Carol takes the second slot, so dave is refused. Erin's unshared name is refused
    // with the same trailing "1".
    std::string a = share("Artist/a.mp3", "aaaa"), b = share("b.mp3", "bbbb");
    app.settings.upload_slots = 2;
    ask("bob", a);
    ask("bob", b); // bob's one slot is taken by the first
    ask("carol", b);
    ask("dave", a); // both slots taken
    ask("erin", "C:\\Shared\\nothing.mp3");
    auto f = frames();
    EXPECT_EQ(payloads(f, 608), (std::vector<std::string>{"bob \"C:\\Shared\\Artist\\a.mp3\"",
                                                          "carol \"" + b + "\""}));
    EXPECT_EQ(payloads(f, 619),
              (std::vector<std::string>{"bob \"" + b + "\" 1", "dave \"" + a + "\" 1",
                                        "erin \"C:\\Shared\\nothing.mp3\" 1"}));
    // A grant left unused past grant_seconds is dropped by the next run_transfers, so dave is
    // accepted when he asks again.
    clock.advance(grant_seconds + 1); // an accepted user who never came frees the slot
    run_transfers(app, true);
    ask("dave", a);
    EXPECT_EQ(payloads(frames(), 608).size(), 1u);
}

TEST_F(Uploads, AnAcceptedUserGetsTheWholeFileAndTheServerHearsOfIt) {
    const std::string data = pattern_bytes(300000);
    std::string name = share("Album/01 - Song.mp3", data);
    ask("bob", name);
    ScriptedDownloader peer(port, {get("bob", name, 0)});
    ASSERT_TRUE(drive([&] { return peer.finished(); }));
    // The reply is "1", then the file size in decimal, then the bytes: "1" + "300000" + data.
    EXPECT_EQ(peer.received(), "1300000" + data);
    std::vector<int> types;
    for (const auto& f : frames())
        types.push_back(f.type);
    // After the grant's 608, the server gets exactly one 220 and one 221, in that order.
    EXPECT_EQ(types, (std::vector<int>{608, 220, 221}));
    TransferRecord* t = upload();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->state, TransferState::done);
    EXPECT_EQ(t->error, 0);
    // The manual clock is not advanced during this transfer, so the time shows 0:00:00 and both
    // rates show 0.
    EXPECT_EQ(view.lists["ls_transfer_out"],
              std::vector<std::string>{"01 - Song.mp3\t300,000\tbob\tDone\tUnknown\t\t0.00K/s\t"});
    EXPECT_TRUE(view.lists["ls_transfer_in"].empty());
    for (const char* line : {"[1] Uploading file ", "to user bob (300,000 bytes) ...", "[1] File ",
                             "successfully sent (0:00:00 0 cps)", "[1] Disconnected !"})
        EXPECT_TRUE(view.has_line(line)) << line;
}

TEST_F(Uploads, AResumeGetsTheBytesFromItsOffsetAfterTheFullSize) {
    const std::string data = pattern_bytes(5000);
    std::string name = share("a.mp3", data);
    ask("bob", name);
    // 1000 <= 5000 / 10 is not yet final: one more digit could still come.
    ScriptedDownloader peer(port, {get("bob", name, 1000)});
    // Each drive round moves the clock 0.05 s, which lets the wait for a further offset digit run
    // out.
    ASSERT_TRUE(drive([&] {
        clock.advance(0.05);
        return peer.finished();
    }));
    // From offset 1000 the reply still names the full 5000 bytes, then sends data from byte 1000
    // on.
    EXPECT_EQ(peer.received(), "15000" + data.substr(1000));
    EXPECT_TRUE(view.has_line("[1] Resuming upload of " + folder +
                              "a.mp3 to user bob at 1,000 (5,000 bytes) ..."));
}

TEST_F(Uploads, TheOutboundListCountsUploadsAndItsMenuCancelsOne) {
    std::string name = share("big.mp3", pattern_bytes(8 << 20));
    ask("bob", name);
    // As in the stalling scripts, 4096 and 10 set a small receive buffer and a pause. This keeps
    // the upload under way while the list and menu are checked.
    ScriptedDownloader peer(port, {get("bob", name, 0), 0, false, 4096, 10});
    ASSERT_TRUE(drive([&] { return upload() != nullptr; }));
    run_transfers(app, true);
    EXPECT_EQ(view.texts["lb_transfer_out"], "Outbound Transfers: 1");
    EXPECT_EQ(view.texts["lb_transfer_in"], "");

    // A gesture on row 0 of the outbound list pops up mn_upload, and opening it enables cancel and
    // user info for that row.
    handle_event(app, ui_event("ls_transfer_out", UiEvent::Gesture, 0, 2, 1));
    EXPECT_EQ(view.popups, std::vector<std::string>{"mn_upload"});
    handle_event(app, ui_event("mn_upload", UiEvent::MenuOpen));
    EXPECT_TRUE(view.enabled["mn_upload_cancel"]);
    EXPECT_TRUE(view.enabled["mn_upload_userinfo"]);
    handle_event(app, ui_event("mn_upload_userinfo", UiEvent::Menu));
    handle_event(app, ui_event("mn_upload_cancel", UiEvent::Menu));
    EXPECT_EQ(upload()->error, error_canceled);
    EXPECT_TRUE(view.has_line("[1] Transfer canceled !"));
    run_transfers(app, true);
    EXPECT_EQ(view.texts["lb_transfer_out"], "Outbound Transfers: 0");
    EXPECT_EQ(view.lists["ls_transfer_out"][0].find("Canceled") != std::string::npos, true);
    peer.resume();
    ASSERT_TRUE(drive([&] { return peer.finished(); }));
    std::vector<int> types;
    for (const auto& f : frames())
        types.push_back(f.type);
    // The cancel adds a 603 between the 220 and the 221.
    EXPECT_EQ(types, (std::vector<int>{608, 220, 603, 221}));

    // A right click below the last row designates nothing.
    handle_event(app, ui_event("ls_transfer_out", UiEvent::Gesture, 5, 2, 1));
    handle_event(app, ui_event("mn_upload", UiEvent::MenuOpen));
    EXPECT_FALSE(view.enabled["mn_upload_cancel"]);
}

// A download and an upload share the 500 slots; each list shows only its own rows, and a
// download's menu never reaches an upload's record (deleting it would delete a shared file).
TEST_F(Uploads, DownloadAndUploadRowsKeepToTheirOwnLists) {
    // The finished download is added before the upload exists, so slots[0] is the download and
    // slots[1] the upload.
    std::string name = share("a.mp3", "abc");
    auto download = std::make_unique<TransferRecord>();
    download->state = TransferState::done;
    download->user = "alice";
    download->filename = "x\\d.mp3";
    download->local_path = home.str() + "/d.mp3";
    add_transfer(app, std::move(download));
    ask("bob", name);
    ScriptedDownloader peer(port, {get("bob", name, 0)});
    ASSERT_TRUE(drive([&] { return peer.finished(); }));
    ASSERT_EQ(app.transfers.slots.size(), 2u);
    EXPECT_EQ(view.lists["ls_transfer_in"].size(), 1u);
    EXPECT_EQ(view.lists["ls_transfer_out"].size(), 1u);

    // Selecting the upload's id and using the download menu's delete and retry leaves the upload's
    // state, its row and the shared file untouched.
    app.transfers.selected = app.transfers.slots[1]->id; // the upload's, in the download menu
    handle_event(app, ui_event("mn_transfer_delete", UiEvent::Menu));
    handle_event(app, ui_event("mn_transfer_retry", UiEvent::Menu));
    EXPECT_EQ(app.transfers.slots[1]->state, TransferState::done);
    EXPECT_EQ(read_bytes(folder + "a.mp3"), "abc");
    EXPECT_EQ(app.transfers.slots.size(), 2u);

    // A gesture on row 0 of the inbound list selects slots[0], the download. Clearing then removes
    // every successful row, emptying both lists.
    handle_event(app, ui_event("ls_transfer_in", UiEvent::Gesture, 0, 2, 1));
    EXPECT_EQ(app.transfers.selected, app.transfers.slots[0]->id);
    handle_event(app, ui_event("mn_transfer_clears", UiEvent::Menu)); // both were successful
    EXPECT_TRUE(view.lists["ls_transfer_in"].empty());
    EXPECT_TRUE(view.lists["ls_transfer_out"].empty());
}
