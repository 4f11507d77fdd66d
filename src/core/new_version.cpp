/*
 * Asks about a new version and acts on the answer: button 0 opens the home page, 2 clears
 * update_check, and 1 or a dismissed dialog changes nothing.
 */
#include "core/new_version.h"

#include "core/app.h"
#include "core/dialogs.h"
#include "core/spawn.h"

namespace quavern {

int ask_new_version(App& app) {
    AskRequest request;
    request.parent = "wn_base";
    request.title = "New Version";
    request.message = "There is a new version of Quavern available !";
    request.button1 = "Home Page";
    request.button2 = "Later";
    request.button3 = "Never";
    int button = ask_dialog(app, request, nullptr);
    if (button == 0) open_with_desktop(home_page_address());
    if (button == 2) app.settings.update_check = 0;
    return button;
}

} // namespace quavern
