/*
 * Builds the preferences dialog from its form and reports its Cancel, Reset and Save clicks and
 * its close request to the send callback as UiEvents, leaving the dialog's fate to the handler.
 * The dialog opens on its first page with page keys bound, and the follow-workspaces box is
 * disabled where MainWindow offers no workspaces.
 */
#include "prefs_window.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "main_window.h"
#include "page_keys.h"
#include "ui_dl_prefs.h"

namespace quavern::ui {

namespace {

class PrefsWindow : public QDialog {
  public:
    PrefsWindow(QWidget* parent, std::function<void(UiEvent)> send)
        : QDialog(parent), send_(std::move(send)) {
        // The Ui object only wires up widgets that the dialog now owns, so it can go out of scope
        // when the constructor ends.
        Ui::dl_prefs ui;
        ui.setupUi(this);
        setWindowModality(Qt::WindowModal); // the main window waits; its timers do not
        for (QPushButton* b : {ui.bt_prefs_cancel, ui.bt_prefs_reset, ui.bt_prefs_save}) {
            std::string name = b->objectName().toStdString();
            // Each event carries the button's object name, captured by value, so the handler tells
            // the three buttons apart by name.
            connect(b, &QPushButton::clicked, this, [this, name] {
                send_({name, UiEvent::Click});
            });
        }
        ui.pg_prefs->setCurrentIndex(0);
        add_page_keys(ui.pg_prefs);
        if (!MainWindow::workspaces_offered()) {
            ui.tb_prefs_follow->setEnabled(false);
            ui.tb_prefs_follow->setToolTip(
                "Needs an X11 desktop: only an X11 window manager can show the main window on "
                "every workspace.");
        }
        ui.tx_prefs_user->setFocus();
    }

    // Escape and the window manager's close come here: the handler decides.
    void reject() override { send_({"dl_prefs", UiEvent::Close}); }

  private:
    std::function<void(UiEvent)> send_;
};

} // namespace

// The dialog is created with parent as its Qt parent; the caller shows it and decides when it
// goes.
QDialog* make_prefs_window(QWidget* parent, std::function<void(UiEvent)> send) {
    return new PrefsWindow(parent, std::move(send));
}

} // namespace quavern::ui
