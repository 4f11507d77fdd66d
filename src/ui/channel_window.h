#pragma once
// wn_channel: one channel's window (topic, talk, input line, members), known by its id.
#include <memory>

#include "talk_window.h"

class QTreeWidget;

namespace Ui {
class wn_channel;
}

namespace quavern::ui {

class ChannelWindow : public TalkWindow {
    Q_OBJECT
  public:
    ChannelWindow(QWidget* parent, int id);
    ~ChannelWindow() override;
    QTreeWidget* members() const;

  private:
    std::unique_ptr<Ui::wn_channel> ui_;
};

} // namespace quavern::ui
