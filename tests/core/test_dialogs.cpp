/*
 * Checks the dialog helpers against the fixture's recording view: ask_layout's geometry for a
 * prompt built from whichever AskRequest fields are set, keep_on_screen's pulling of a window back
 * inside a desktop, and how ask_dialog and message_box treat over-long or unknown input.
 */
#include <gtest/gtest.h>

#include "core/dialogs.h"
#include "support/fixture.h"

using namespace quavern;
using namespace quavern::test;

TEST(AskLayout, HeightAndButtonPlacesFollowWhatIsAsked) {
    AskRequest one;
    one.title = "t";
    one.button1 = "OK";
    // {250, 282, 300, 36} is a 300-wide, 36-high box centred on (400, 300): 400 - 300/2 = 250 and
    // 300 - 36/2 = 282. The 36 is one 26-high button between two 5-pixel margins.
    AskLayout l = ask_layout(one, 400, 300);
    EXPECT_EQ(l.window, (Rect{250, 282, 300, 36}));
    EXPECT_EQ(l.buttons[0], (Rect{5, 5, 60, 26}));

    AskRequest prompt = one;
    prompt.message = "Enter:";
    prompt.text = "x";
    prompt.button2 = "Cancel";
    // The 92 comes from margin 5, message 20, gap 5, field 26, gap 5, buttons 26 and margin 5.
    // That puts the field at y 30 and the buttons at y 61.
    l = ask_layout(prompt, 400, 300);
    EXPECT_EQ(l.window.height, 92);
    EXPECT_EQ(l.message, (Rect{5, 5, 290, 20}));
    EXPECT_EQ(l.field, (Rect{5, 30, 290, 26}));
    EXPECT_EQ(l.buttons[0], (Rect{5, 61, 60, 26}));
    EXPECT_EQ(l.buttons[1], (Rect{235, 61, 60, 26})); // two buttons: the second at the right

    prompt.button3 = "Never";
    l = ask_layout(prompt, 400, 300);
    // With three buttons the middle one is centred: (300 - 60) / 2 = 120.
    EXPECT_EQ(l.buttons[1].x, 120);
    EXPECT_EQ(l.buttons[2].x, 235);

    AskRequest bare;
    l = ask_layout(bare, 10, 3); // near the corner: clamped to 0
    EXPECT_EQ(l.window, (Rect{0, 0, 300, 10}));
    EXPECT_EQ(l.buttons[0].width, 0);
}

TEST(KeepOnScreen, PullsWindowsBackInsideTheDesktop) {
    Rect desk{0, 0, 1024, 768};
    struct Case {
        Rect in, out;
    };
    // The second case overhangs the right and bottom edges. It lands 10 pixels in from the right
    // (1024 - 300 - 714) and 26 above the bottom (768 - 92 - 650). A window already inside is left
    // as it is.
    for (auto c : {Case{{-20, -5, 300, 92}, {0, 0, 300, 92}},
                   {{900, 700, 300, 92}, {714, 650, 300, 92}},
                   {{100, 100, 300, 92}, {100, 100, 300, 92}}}) {
        EXPECT_EQ(keep_on_screen(c.in, desk), c.out);
    }
}

TEST(AskDialog, AnswerIsCutAndUnknownButtonsCountAsNone) {
    AppFixture f;
    // The first queued answer carries 2000 bytes, which come back cut to 1023. The second names
    // button 7, which ask_dialog reports as -1 even with no place given for the text.
    f.view.ask_answers.push_back({1, std::string(2000, 'q')});
    f.view.ask_answers.push_back({7, "x"});
    AskRequest r;
    r.title = "t";
    std::string answer;
    EXPECT_EQ(ask_dialog(f.app, r, &answer), 1);
    EXPECT_EQ(answer.size(), 1023u);
    EXPECT_EQ(ask_dialog(f.app, r, nullptr), -1);
}

TEST(MessageBox, FormatsAndCutsAt5000Bytes) {
    AppFixture f;
    std::string big(6000, 'm');
    message_box(f.app, "wn_base", "%s !", big.c_str());
    message_box(f.app, "", "Password doesn't match !");
    ASSERT_EQ(f.view.boxes.size(), 2u);
    EXPECT_EQ(f.view.boxes[0].second.size(), 5000u);
    EXPECT_EQ(f.view.boxes[1].second, "Password doesn't match !");
}
