#pragma once
// wn_base: the main window built from its description, reporting its close request.
#include <QMainWindow>
#include <functional>
#include <memory>

namespace Ui {
class wn_base;
}

namespace quavern::ui {

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    MainWindow();
    ~MainWindow() override;
    // Runs on every close request; the window then closes.
    std::function<void()> on_close;

    // "Follow console switching": the window on every workspace, at once and whenever it is
    // shown again. Only an X11 window manager offers it.
    void set_on_all_workspaces(bool on);
    bool on_all_workspaces() const { return all_workspaces_; }
    static bool workspaces_offered();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void apply_workspaces();
    std::unique_ptr<Ui::wn_base> ui_;
    bool all_workspaces_ = false;
};

} // namespace quavern::ui
