#include "transfer/share_settings.h"

#include "core/app.h"
#include "transfer/shared_index.h"

namespace quavern {

void on_share_settings_changed(App& app, const Settings& before) {
    (void)before; // the data port compares its setting with the one it had
    start_share_index(app);
}

} // namespace quavern
