#pragma once
// What a channel window and a message window share: the text shown above an input line, the
// window's number (a channel id or a message slot) and the report of its closing.
#include <QWidget>
#include <functional>

class QLineEdit;
class QPlainTextEdit;

namespace quavern::ui {

class TalkWindow : public QWidget {
    Q_OBJECT
  public:
    int id() const { return id_; }
    QPlainTextEdit* output() const { return output_; }
    QLineEdit* input() const { return input_; }
    std::function<void(int id)> on_close;
    // Goes without reporting its close (the view already forgot it).
    void dismiss();

  protected:
    TalkWindow(QWidget* parent, int id);
    // Called once the form is set up, with its text and its input line.
    void take_parts(QPlainTextEdit* output, QLineEdit* input);
    void closeEvent(QCloseEvent* event) override;

  private:
    int id_;
    QPlainTextEdit* output_ = nullptr;
    QLineEdit* input_ = nullptr;
};

} // namespace quavern::ui
