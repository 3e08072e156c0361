#pragma once
// Today's date, from the system's local time or, in tests, a fixed one.

#include <memory>

namespace quorvent {

/// A day of the calendar: month 1 to 12, day 1 to 31.
struct CalendarDate {
  int year = 2000;
  int month = 1;
  int day = 1;
};

class Clock {
 public:
  virtual ~Clock() = default;
  /// The calendar date in the local time zone.
  virtual CalendarDate Today() const = 0;
};

/// The system's clock in the local time zone.
std::unique_ptr<Clock> MakeLocalClock();

/// A clock that always gives the same day, for tests.
class FixedClock : public Clock {
 public:
  explicit FixedClock(CalendarDate date) : date_(date) {}
  CalendarDate Today() const override { return date_; }

 private:
  CalendarDate date_;
};

}  // namespace quorvent
