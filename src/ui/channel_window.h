#pragma once
// wn_channel: one channel's window (topic, talk, input line, members), known by its id.
#include <QWidget>
#include <functional>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;

namespace Ui {
class wn_channel;
}

namespace quavern::ui {

class ChannelWindow : public QWidget {
    Q_OBJECT
  public:
    ChannelWindow(QWidget* parent, int id);
    ~ChannelWindow() override;
    int id() const { return id_; }
    QPlainTextEdit* output() const;
    QLineEdit* input() const;
    QTreeWidget* members() const;
    std::function<void(int id)> on_close;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::unique_ptr<Ui::wn_channel> ui_;
    int id_;
};

} // namespace quavern::ui
