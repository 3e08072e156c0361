#pragma once
// What a scan shows while it runs: on a terminal one progress line (images done of all, their
// rate, the time left) redrawn at most ten times a second, with each failure above it; otherwise
// a plain line for each image. At the end, the counts of disks recorded, unchanged and not read.

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/scan/scan_job.h"

namespace catalogue {

class ScanProgress {
 public:
  /// For a scan of `total` jobs; a terminal when standard error is one.
  explicit ScanProgress(std::size_t total);

  /// `job` has ended as `outcome` says.
  void Done(const ScanJob& job, const JobOutcome& outcome);
  /// A member of an archive passed over (`place` as DiskPlace() names it), with why: named
  /// in the closing counts.
  void Passed(const std::string& place, const std::string& why);
  /// The files of the folders scanned that were passed over as no images: counted at the end,
  /// and named there when `name_them`.
  void PassedOver(std::vector<std::string> paths, bool name_them) {
    passed_over_ = std::move(paths);
    name_passed_over_ = name_them;
  }
  /// A line of its own, above the progress line.
  void Line(const std::string& text);
  /// Redraws the progress line, `now` or when it is due.
  void Draw(bool now);
  /// One job ended that has nothing to say here (an audit's): the line moves on.
  void Advance();
  /// The closing counts of a scan.
  void Finish();
  /// Takes the progress line away, for a run that ends with counts of its own.
  void End();
  /// Disks whose bytes changed while their file's size and time stayed.
  std::size_t changed_in_place() const { return changed_in_place_; }

  std::size_t failed() const { return failed_; }
  std::size_t done() const { return done_; }

 private:
  std::size_t total_;
  bool terminal_;
  std::size_t done_ = 0, recorded_ = 0, unchanged_ = 0, failed_ = 0, changed_in_place_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point drawn_{};
  std::vector<std::string> passed_;  ///< "PLACE: why"
  std::vector<std::string> passed_over_;
  bool name_passed_over_ = false;
};

}  // namespace catalogue
