/*
 * Reads the system clock in seconds and nanoseconds, and decides when a throttle interval is due.
 */
#include "core/clock.h"

#include <chrono>

namespace quavern {

std::time_t SystemClock::now() {
    return std::time(nullptr);
}

std::int64_t SystemClock::now_ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

bool interval_due(long long now, long long& mark, long long interval) {
    // With mark 100 and interval 20: now 110 is not due; now 120, or now 90 after the clock went
    // back, is due and moves the mark there.
    if (now - mark < interval && now >= mark) return false;
    mark = now;
    return true;
}

} // namespace quavern
