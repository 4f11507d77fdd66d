#pragma once
// Time comes through here so tests can move it instead of sleeping.
#include <cstdint>
#include <ctime>

namespace quavern {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::time_t now() = 0;     // seconds since the epoch
    virtual std::int64_t now_ns() = 0; // precise clock for the 0.1 s and 0.5 s throttles
};

class SystemClock final : public Clock {
  public:
    std::time_t now() override;
    std::int64_t now_ns() override;
};

// A clock that only moves when told to.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(std::time_t start = 1'000'000'000)
        : ns_(std::int64_t(start) * 1'000'000'000) {}
    std::time_t now() override { return std::time_t(ns_ / 1'000'000'000); }
    std::int64_t now_ns() override { return ns_; }
    void advance(double seconds) { ns_ += std::int64_t(seconds * 1e9); }

  private:
    std::int64_t ns_;
};

// True when `interval` has passed since `mark`, or the clock went back behind it (the wall
// clock was set back: waiting for it to catch up would stall for that long); then the mark
// moves to now.
bool interval_due(long long now, long long& mark, long long interval);

} // namespace quavern
