#include "transfer/share_settings.h"

#include "core/app.h"
#include "transfer/shared_index.h"
#include "transfer/uploads.h"

namespace quavern {

void on_share_settings_changed(App& app, const Settings& before) {
    (void)before; // the data port compares its setting with the one it had
    apply_data_port(app);
    start_share_index(app);
}

} // namespace quavern
