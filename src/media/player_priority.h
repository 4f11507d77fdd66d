#pragma once
// Runs a stretch of code at another scheduling priority (nice value) for the calling thread,
// where the system allows it; silently at the old one otherwise.
#include <sys/types.h>

namespace quavern {

int thread_priority(); // the calling thread's nice value

class PriorityRaise {
  public:
    explicit PriorityRaise(int priority);
    ~PriorityRaise();
    PriorityRaise(const PriorityRaise&) = delete;
    PriorityRaise& operator=(const PriorityRaise&) = delete;

  private:
    pid_t tid_;
    int old_ = 0;
    bool raised_ = false;
};

} // namespace quavern
