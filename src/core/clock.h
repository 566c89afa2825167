#pragma once
// The wall clock, replaceable so that time-stamped output can be tested.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace kestrova {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The system's wall clock.
WallClock system_wall_clock();

// RFC 3339 in UTC with "+00:00": "2025-12-07T10:11:12.123456789+00:00". The fraction is left out
// when the time is a whole second; otherwise 3, 6 or 9 digits, the fewest that show it exactly.
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

// Monotonic time and waiting, replaceable so that code that waits (the sign-in poller) can be
// tested without waiting.
class SteadyClock {
 public:
  virtual ~SteadyClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep_for(std::chrono::steady_clock::duration duration) = 0;
};

// The system's monotonic clock and real sleeps.
std::shared_ptr<SteadyClock> system_steady_clock();

}  // namespace kestrova
