#pragma once
// wn_msg: one private conversation's window, known by its slot.
#include <memory>

#include "talk_window.h"

namespace Ui {
class wn_msg;
}

namespace quavern::ui {

class MessageWindow : public TalkWindow {
    Q_OBJECT
  public:
    MessageWindow(QWidget* parent, int slot);
    ~MessageWindow() override;

  private:
    std::unique_ptr<Ui::wn_msg> ui_;
};

} // namespace quavern::ui
