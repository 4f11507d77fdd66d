#include "core/new_version.h"

#include "core/app.h"
#include "core/spawn.h"
#include "core/text.h"

namespace quavern {

namespace {
// The project's home page, kept scrambled like the program's other built-in addresses.
constexpr const char* home_page = "57<7>2=756=6>2<5>6<1>5>1575772>3>0>4>4=0";
} // namespace

void ask_new_version(App& app) {
    AskRequest request;
    request.parent = "wn_base";
    request.title = "New Version";
    request.message = "There is a new version of Quavern available !";
    request.button1 = "Home Page";
    request.button2 = "Later";
    request.button3 = "Never";
    AskAnswer answer = app.view->ask_dialog(request);
    if (answer.button == 0) open_with_desktop(unscramble_text(home_page));
    if (answer.button == 2) app.settings.update_check = 0;
}

} // namespace quavern
