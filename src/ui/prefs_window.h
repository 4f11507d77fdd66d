#pragma once
// dl_prefs built from its description: window-modal over its parent, its buttons and its
// close request reported as UiEvents.
#include <functional>

#include "core/view.h"

class QDialog;
class QWidget;

namespace quavern::ui {

// Shown by the caller; the dialog stays until taken away (Escape and the window manager's
// close only report the request).
QDialog* make_prefs_window(QWidget* parent, std::function<void(UiEvent)> send);

} // namespace quavern::ui
