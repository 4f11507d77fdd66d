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

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::unique_ptr<Ui::wn_base> ui_;
};

} // namespace quavern::ui
