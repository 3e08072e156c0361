/*
 * Turns the system time into a local calendar day, afresh on each call.
 */
#include "services/platform/clock.h"

#include <ctime>

namespace quorvent {
namespace {

class LocalClock : public Clock {
 public:
  CalendarDate Today() const override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0: 124 and 0 give January 2024.
    return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  }
};

}  // namespace

std::unique_ptr<Clock> MakeLocalClock() { return std::make_unique<LocalClock>(); }

}  // namespace quorvent
