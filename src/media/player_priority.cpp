/*
 * Reads the calling thread's nice value, or sets a different one for a scope and restores the old
 * value on exit, but only when the change took effect.
 */
#include "media/player_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace quavern {

int thread_priority() {
    // errno is reset because -1 is a valid nice value; a failed read returns 0.
    errno = 0;
    int value = getpriority(PRIO_PROCESS, id_t(gettid()));
    return errno == 0 ? value : 0;
}

PriorityRaise::PriorityRaise(int priority) : tid_(gettid()) {
    errno = 0;
    int old = getpriority(PRIO_PROCESS, id_t(tid_));
    if (errno == 0 && old != priority && setpriority(PRIO_PROCESS, id_t(tid_), priority) == 0) {
        old_ = old;
        raised_ = true;
    }
}

PriorityRaise::~PriorityRaise() {
    if (raised_) setpriority(PRIO_PROCESS, id_t(tid_), old_);
}

} // namespace quavern
