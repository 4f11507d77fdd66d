#include "media/sound.h"

#include "core/app.h"

namespace quavern {

void play_sound_event(App&, int) {}

}  // namespace quavern
