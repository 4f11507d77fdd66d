#include "media/sound.h"

#include "core/app.h"

namespace quavern {

void play_sound(App&, int) {}

}  // namespace quavern
