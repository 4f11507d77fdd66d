#pragma once
// wn_msg: one private conversation's window.
#include <QWidget>
#include <functional>
#include <memory>

class QPlainTextEdit;
class QLineEdit;

namespace Ui {
class wn_msg;
}

namespace quavern::ui {

class MessageWindow : public QWidget {
    Q_OBJECT
  public:
    MessageWindow(QWidget* parent, int slot);
    ~MessageWindow() override;
    int slot() const { return slot_; }
    QPlainTextEdit* output() const;
    QLineEdit* input() const;
    std::function<void(int slot)> on_close;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::unique_ptr<Ui::wn_msg> ui_;
    int slot_;
};

} // namespace quavern::ui
