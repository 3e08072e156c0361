// How what a CUPS queue says about itself becomes the channel's error numbers: its state, whether
// it takes jobs, and the keywords of its printer-state-reasons.

#include <cups/ipp.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "codes/error_numbers.h"
#include "services/platform/cups/cups_job.h"

namespace quorvent::cups {
namespace {

// A printer-state-reasons keyword without its suffix, or empty for one that is no condition of
// the printer: "-report" and "-warning" are only information, and "none" and the scheduler's
// words for a job in progress describe no fault. An "-error" that a backend left on a queue
// that is idle with no job waiting is from an earlier job: once the paper is loaded nothing
// clears it until the next job. With a job waiting, the condition still holds that job up.
std::string_view ReasonCondition(std::string_view keyword, bool idle) {
  while (!keyword.empty() && keyword.front() == ' ') keyword.remove_prefix(1);
  while (!keyword.empty() && keyword.back() == ' ') keyword.remove_suffix(1);
  if (keyword.ends_with("-report") || keyword.ends_with("-warning")) return {};
  if (keyword.ends_with("-error")) {
    if (idle) return {};
    keyword.remove_suffix(std::string_view("-error").size());
  }
  for (std::string_view busy : {"none", "connecting-to-device", "cups-waiting-for-job-completed"}) {
    if (keyword == busy) return {};
  }
  return keyword;
}

// The worse of two errors found in the reasons: paper out before a fault before not ready.
int Worse(int found, int candidate) {
  for (int error : {kOutOfPaper, kDeviceFault, kDeviceTimeout}) {
    if (found == error || candidate == error) return error;
  }
  return 0;
}

int ErrorForReason(std::string_view reason) {
  if (reason == "media-empty" || reason == "media-needed") return kOutOfPaper;
  if (reason == "paused" || reason == "offline" || reason == "shutdown") return kDeviceTimeout;
  return kDeviceFault;
}

}  // namespace

int QueueErrorNumber(int state, bool accepting, std::string_view reasons, int queued_jobs) {
  const bool idle = state == IPP_PSTATE_IDLE && queued_jobs == 0;
  if (!accepting) return kDeviceUnavailable;
  int error = 0;
  while (!reasons.empty()) {
    const std::size_t comma = reasons.find(',');
    const std::string_view reason = ReasonCondition(reasons.substr(0, comma), idle);
    if (!reason.empty()) error = Worse(error, ErrorForReason(reason));
    reasons = comma == std::string_view::npos ? std::string_view() : reasons.substr(comma + 1);
  }
  if (error == 0 && state == IPP_PSTATE_STOPPED) error = kDeviceTimeout;
  return error;
}

}  // namespace quorvent::cups
