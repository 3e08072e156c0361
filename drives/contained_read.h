#pragma once
// Reading a disk in a child process of its own, for readers that are not ours to trust (libdsk's
// parsers of the imaging tools' formats): whatever such a reader does with a hostile image
// (crash, endless loop, a flood of messages or bytes, memory without end), the program itself
// goes on and reports the drive as unreadable.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drives/drive.h"
#include "process/child.h"
#include "process/io.h"
#include "process/owned_fd.h"

namespace drives {

/// The bytes a contained reader gives back.
using ContainedBytes = std::vector<std::uint8_t>;

/// Runs `read` in a forked child and gives back the bytes it returned (at most `most_bytes` of
/// them), or throws the DriveError it threw. The child's standard input, output and error are
/// /dev/null and it keeps no other descriptor but `keep`; its signals are in their ordinary
/// state; it writes no core file, has a bounded address space, processor time and file size, and
/// ends with the program.
/// When it takes longer than `limit` or sends more, it is killed; when it dies or ends without a
/// result, or cannot be started, the read is a general failure whose message names `reader`
/// ("damaged disk image (libdsk failed reading it: Segmentation fault)").
/// The bytes come back in the one buffer they were received in, without a copy.
ContainedBytes ReadContained(const std::function<ContainedBytes()>& read,
                             std::chrono::milliseconds limit, const std::string& reader,
                             std::size_t most_bytes, const std::vector<int>& keep = {});

/// A child that reads one input after another, for a program that reads many disks (the
/// catalogue's scan): the fork and the fresh memory that each read in a child of its own costs
/// are paid once. Each read is held to the same bounds as ReadContained's, and costs only its own
/// input: when a read fails in a child that has read others before, it is read again in a new
/// one, whose outcome is the read's, and a child that crashed, hung or sent more than a disk
/// holds is gone before the next read. A timed-out read is read again only when its child had
/// hardly run meanwhile (stopped, or starved by a loaded machine): one that was busy decoding
/// has had its time.
/// The child is started at the first read and ended with this object, or with the program.
class ContainedReader {
 public:
  /// What the child does with each read: `input` is a descriptor of a file that holds the
  /// input's bytes, `request` what the caller sent with them.
  using Body = std::function<ContainedBytes(int input, const std::string& request)>;

  /// `limit` bounds each read; `reader` names it in reasons, as ReadContained's does.
  ContainedReader(Body body, std::chrono::milliseconds limit, std::string reader,
                  std::size_t most_bytes);
  ~ContainedReader() { Stop(); }
  ContainedReader(const ContainedReader&) = delete;
  ContainedReader& operator=(const ContainedReader&) = delete;

  /// The bytes that the body returns for `input` and `request`, or throws DriveError as
  /// ReadContained does.
  ContainedBytes Read(std::span<const std::uint8_t> input, const std::string& request);

 private:
  ContainedBytes ReadOnce(std::span<const std::uint8_t> input, const std::string& request);
  void Start();
  void Stop();
  /// Throws the reason of a child that left no outcome, once it has ended (or `deadline` has
  /// passed).
  [[noreturn]] void Ended(process::Clock::time_point deadline);

  Body body_;
  std::chrono::milliseconds limit_;
  std::string reader_;
  std::size_t most_bytes_;
  process::Child child_;
  process::OwnedFd channel_;  ///< requests out, the outcomes' lengths back
  process::OwnedFd input_;    ///< a file in memory that the child reads each input from
  process::OwnedFd output_;   ///< a file in memory that the child writes each outcome to
  int reads_ = 0;             ///< by the child running
  bool timed_out_ = false;    ///< the last read that failed ran out of time
};

/// The bytes that carry a read's outcome from the child; the decoder accepts only what the
/// encoder makes, and anything shorter, longer or out of bounds is no outcome at all.
std::string EncodeResult(std::string_view result);
std::string EncodeFailure(const DriveError& error);
/// Where the result that `bytes` carry starts (it runs to their end), or throws the DriveError
/// they carry; false when they carry nothing whole.
bool FindResult(std::string_view bytes, std::size_t& start);

}  // namespace drives
