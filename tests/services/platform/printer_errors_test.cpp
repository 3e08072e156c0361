/*
 * Checks how printer trouble becomes an error number, for two kinds of source. One table feeds
 * device reports, made of an errno, a status byte and flags, to PrinterErrorNumber; the other
 * feeds the state of a CUPS queue to QueueErrorNumber. Both pass plain values, and many rows
 * combine several conditions to fix which one wins.
 */
#include <cups/ipp.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "services/platform/cups/cups_job.h"
#include "services/platform/printer_device.h"

namespace quorvent {
namespace {

// Status bytes as the drivers give them: 0x80 not busy, 0x20 paper out, 0x10 selected,
// 0x08 no error (the error line is active low).
constexpr int kReady = 0x98;
constexpr int kPaperOut = kReady | 0x20;
constexpr int kOffLine = kReady & ~0x10;
constexpr int kFault = kReady & ~0x08;

// The status byte refines EIO only, and paper out wins over off line: 0xA8 has both and gives 27.
// A lack of progress gives 24 even when the status shows paper out. A number already set in
// error_number wins over the errno, so EPIPE with 27 stays 27.
TEST(PrinterErrors, MapsReportsToErrorNumbers) {
  const struct {
    const char* name;
    // Fields a row does not name keep their defaults, so EIO without lp_status stands for an
    // unknown status and gives 57.
    DeviceReport report;
    int expected;
  } cases[] = {
      {"cannot open", {.error = ENOENT, .at_open = true}, 68},
      {"busy at open", {.error = EBUSY, .at_open = true}, 68},
      {"print command failed", {.command_failed = true}, 68},
      {"ENOSPC", {.error = ENOSPC}, 27},
      {"EIO, paper out", {.error = EIO, .lp_status = kPaperOut}, 27},
      {"EIO, paper out and off line", {.error = EIO, .lp_status = kPaperOut & ~0x10}, 27},
      {"EIO, off line", {.error = EIO, .lp_status = kOffLine}, 24},
      {"EIO, error line", {.error = EIO, .lp_status = kFault}, 25},
      {"EIO, status says ready", {.error = EIO, .lp_status = kReady}, 57},
      {"EIO, status unknown", {.error = EIO}, 57},
      {"no progress", {.no_progress = true}, 24},
      {"no progress, status known", {.lp_status = kPaperOut, .no_progress = true}, 24},
      {"EAGAIN", {.error = EAGAIN}, 24},
      {"EBUSY", {.error = EBUSY}, 24},
      {"ETIMEDOUT", {.error = ETIMEDOUT}, 24},
      {"EPIPE", {.error = EPIPE}, 68},
      {"ENXIO", {.error = ENXIO}, 68},
      {"ENODEV", {.error = ENODEV}, 68},
      {"EBADF", {.error = EBADF}, 68},
      {"EINVAL", {.error = EINVAL}, 57},
      {"EDQUOT", {.error = EDQUOT}, 57},
      {"a print system's own number", {.error = EPIPE, .error_number = 27}, 27},
  };
  for (const auto& c : cases) EXPECT_EQ(PrinterErrorNumber(c.report), c.expected) << c.name;
}

// A queue that refuses jobs gives 68 whatever its reasons say. Otherwise paper (27) and faults
// such as a jam (25) win over a mere stop (24), as in "paused,media-jam-error". Reasons ending in
// -warning or -report do not count.
TEST(PrinterErrors, MapsCupsQueueConditionsToErrorNumbers) {
  constexpr int kIdle = IPP_PSTATE_IDLE, kProcessing = IPP_PSTATE_PROCESSING,
                kStopped = IPP_PSTATE_STOPPED;
  const struct {
    int state;
    bool accepting;
    // A comma-separated list; a blank before a reason is accepted. On an idle queue without jobs
    // "media-empty-error" is ignored, but "media-needed", which has no suffix, still gives 27.
    const char* reasons;
    int expected;
    // Last and with a default, so that only the row with a waiting job has to give it.
    int queued_jobs = 0;
  } cases[] = {
      {kIdle, true, "none", 0},
      {kIdle, true, "", 0},
      {kProcessing, true, "connecting-to-device", 0},
      {kIdle, true, "media-empty-warning,toner-low-report,cups-missing-filter-warning", 0},
      {kIdle, false, "none", 68},
      {kStopped, false, "paused", 68},
      {kProcessing, true, "media-empty-error", 27},
      {kIdle, true, "media-needed", 27},
      {kStopped, true, "paused,media-empty-error", 27},
      {kStopped, true, "none", 24},
      {kStopped, true, "paused", 24},
      {kIdle, true, "offline", 24},
      {kProcessing, true, " shutdown-error", 24},
      {kProcessing, true, "media-jam-error", 25},
      {kIdle, true, "door-open", 25},
      {kStopped, true, "cover-open-error", 25},
      {kProcessing, true, "toner-empty-error", 25},
      {kStopped, true, "paused,media-jam-error", 25},
      // Left by an earlier job on a queue that is idle and takes jobs: no fault any more.
      {kIdle, true, "media-empty-error", 0},
      {kIdle, true, "media-jam-error,cover-open-error", 0},
      {kIdle, false, "media-empty-error", 68},
      // With a job waiting on an idle queue, the condition is what holds it up.
      {kIdle, true, "media-empty-error", 27, 1},
      {kIdle, true, "offline-report", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cups::QueueErrorNumber(c.state, c.accepting, c.reasons, c.queued_jobs), c.expected)
        << "state " << c.state << (c.accepting ? "" : ", refusing") << ", reasons " << c.reasons;
  }
}

}  // namespace
}  // namespace quorvent
