#pragma once
// What a saved change of the sharing settings sets going.
#include "core/settings.h"

namespace quavern {

struct App;

// Called once the Preferences are saved, with the settings as they were before: the shared
// folder is indexed again (files may have come or gone whatever changed), and the data port
// follows its own setting.
void on_share_settings_changed(App& app, const Settings& before);

} // namespace quavern
