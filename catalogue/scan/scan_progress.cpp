/*
 * Tallies the outcomes of a run's jobs and reports them on standard error. Done() adds an outcome
 * to the counters and Advance() moves only the job count; both then ask Draw() for a redraw, which
 * does nothing off a terminal. Passed() only stores its text, which Finish() prints ahead of the
 * closing counts.
 */
#include "catalogue/scan/scan_progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/scan/scan_job.h"
#include "collection/store.h"
#include "services/outside_text.h"

namespace catalogue {
namespace {

// Rounds to the nearest second and never carries minutes into hours: 3725.4 gives "62:05".
std::string Clock(double seconds) {
  long s = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

ScanProgress::ScanProgress(std::size_t total) : total_(total), terminal_(isatty(2)) {}

void ScanProgress::Done(const ScanJob& job, const JobOutcome& outcome) {
  ++done_;
  recorded_ += static_cast<std::size_t>(outcome.recorded);
  unchanged_ += static_cast<std::size_t>(outcome.unchanged);
  failed_ += static_cast<std::size_t>(outcome.failed);
  for (const std::string& member : outcome.changed_in_place) {
    ++changed_in_place_;
    Line("changed in place: " + DiskPlace(job.path, member) +
         " (its size and time are as they were; what was recorded is kept in its history)");
  }
  if (outcome.failed) Line("could not read " + job.path + ": " + outcome.reason);
  if (!terminal_ && outcome.recorded) Line("recorded " + job.path);
  // An archive can have both recorded and unchanged disks: it then gets the "recorded" line alone.
  if (!terminal_ && outcome.unchanged && !outcome.recorded && !outcome.failed) {
    Line("unchanged " + job.path);
  }
  Draw(false);
}

// On a terminal, wipes the progress line first, so that the text takes its row, then redraws at
// once on the row below.
void ScanProgress::Line(const std::string& text) {
  // The line names an image and says why: both from outside.
  std::fprintf(stderr, "%s%s\n", terminal_ ? "\r\033[K" : "", quorvent::TerminalText(text).c_str());
  Draw(true);
}

void ScanProgress::Draw(bool now) {
  if (!terminal_) return;
  auto at = std::chrono::steady_clock::now();
  // The last job gets past the 100 ms limit, so the line does not stop short of the total.
  if (!now && at - drawn_ < std::chrono::milliseconds(100) && done_ < total_) return;
  drawn_ = at;
  double seconds = std::chrono::duration<double>(at - start_).count();
  // The rate is the mean since the start: 30 of 120 jobs done in 10 s is 3.0/s, so "0:30 left".
  // Until a job is done there is no rate to divide by, and "?" stands instead.
  double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0;
  std::string left = rate > 0 ? Clock(static_cast<double>(total_ - done_) / rate) : "?";
  std::fprintf(stderr, "\r\033[K%zu/%zu images, %.1f/s, %s left", done_, total_, rate,
               left.c_str());
  std::fflush(stderr);
}

void ScanProgress::Advance() {
  ++done_;
  Draw(false);
}

void ScanProgress::End() {
  if (terminal_) std::fprintf(stderr, "\r\033[K");
}

void ScanProgress::Passed(const std::string& place, const std::string& why) {
  passed_.push_back(place + ": " + why);
}

void ScanProgress::Finish() {
  // The progress line has no newline of its own, so without this the first line of the summary
  // would run on from it.
  End();
  if (!passed_.empty()) {
    std::fprintf(stderr, "%zu archive %s passed over:\n", passed_.size(),
                 passed_.size() == 1 ? "member was" : "members were");
    for (const std::string& line : passed_) {
      std::fprintf(stderr, "  %s\n", quorvent::TerminalText(line).c_str());
    }
  }
  if (name_passed_over_) {
    for (const std::string& path : passed_over_) {
      std::fprintf(stderr, "passed over, not an image: %s\n", quorvent::TerminalText(path).c_str());
    }
  }
  std::fprintf(stderr,
               "%zu disks recorded, %zu unchanged, %zu could not be read; %zu %s passed over "
               "as not images\n",
               recorded_, unchanged_, failed_, passed_over_.size(),
               passed_over_.size() == 1 ? "file" : "files");
}

}  // namespace catalogue
