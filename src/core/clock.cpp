/*
 * Supplies the real clocks behind the replaceable WallClock and SteadyClock, and formats a
 * system_clock time as RFC 3339 text in UTC. The steady clock is one process-wide instance handed
 * to every caller.
 */
#include "core/clock.h"

#include <cstdio>
#include <thread>

namespace kestrova {

WallClock system_wall_clock() {
  return [] { return std::chrono::system_clock::now(); };
}

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto nanos = time_point_cast<nanoseconds>(time);
  // Flooring to days, not truncating, keeps the time of day non-negative for times before the
  // epoch.
  const auto day = floor<days>(nanos);
  const year_month_day date{day};
  const hh_mm_ss clock{floor<nanoseconds>(nanos - day)};
  // Nanoseconds within the second, 0 to 999999999.
  const long long fraction = clock.subseconds().count();

  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld", static_cast<int>(date.year()),
                        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                        static_cast<long long>(clock.hours().count()), static_cast<long long>(clock.minutes().count()),
                        static_cast<long long>(clock.seconds().count()));
  std::string out(buf, static_cast<std::size_t>(n));
  if (fraction != 0) {
    // Example: 123000000 ns divides by 1000000 and prints ".123"; 123456000 prints ".123456";
    // 123456789 keeps all nine digits.
    if (fraction % 1'000'000 == 0) n = std::snprintf(buf, sizeof buf, ".%03lld", fraction / 1'000'000);
    else if (fraction % 1'000 == 0) n = std::snprintf(buf, sizeof buf, ".%06lld", fraction / 1'000);
    else n = std::snprintf(buf, sizeof buf, ".%09lld", fraction);
    out.append(buf, static_cast<std::size_t>(n));
  }
  out += "+00:00";
  return out;
}

namespace {
class SystemSteadyClock final : public SteadyClock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::steady_clock::duration duration) override { std::this_thread::sleep_for(duration); }
};
}  // namespace

std::shared_ptr<SteadyClock> system_steady_clock() {
  // Made once on first use, so every call returns the same shared pointer.
  static const std::shared_ptr<SteadyClock> clock = std::make_shared<SystemSteadyClock>();
  return clock;
}

}  // namespace kestrova
