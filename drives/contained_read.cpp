// A disk read in a child process, and the small encoding that brings its outcome back.
//
// The child is a fork started by the project's toolkit: standard descriptors on /dev/null and no
// other descriptor but its pipe and what the reader needs, every signal disposition the ordinary
// one (a crash is a crash, whatever handler the parent had), a group of its own that ends with
// the interpreter, and limits on its memory, processor time and file sizes.

#include "drives/contained_read.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <span>
#include <string_view>
#include <utility>

#include "drives/drive.h"
#include "process/child.h"
#include "process/io.h"
#include "process/owned_fd.h"

namespace drives {
namespace {

/// The child's address space: far more than any diskette image needs, far less than a runaway
/// allocation would take from the machine. Sanitizer runtimes reserve terabytes of address space
/// up front, so a limit cannot apply to them.
constexpr rlim_t kChildAddressSpace = rlim_t{1} << 30;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitAddressSpace = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif
#else
constexpr bool kLimitAddressSpace = true;
#endif

/// The largest file the child may write: far more than any diskette image unpacks to.
constexpr rlim_t kChildFileSize = rlim_t{256} << 20;

constexpr char kResultTag = 'R';
constexpr char kFailureTag = 'F';

void PutNumber(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutText(std::string& out, const std::string& text) {
  PutNumber(out, text.size(), 4);
  out += text;
}

/// Reads what PutNumber and PutText wrote, never past the end of the bytes.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool Number(std::uint64_t& value, int bytes) {
    if (bytes_.size() - at_ < static_cast<std::size_t>(bytes)) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) {
      value |= std::uint64_t{static_cast<unsigned char>(bytes_[at_ + i])} << (8 * i);
    }
    at_ += bytes;
    return true;
  }
  /// The size of the text that starts here, which is skipped; false when it is not all there.
  bool Skip(std::uint64_t& size) {
    if (!Number(size, 4) || bytes_.size() - at_ < size) return false;
    at_ += size;
    return true;
  }
  bool Text(std::string& text) {
    std::uint64_t size = 0;
    if (!Skip(size)) return false;
    text = bytes_.substr(at_ - size, size);
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

/// The bytes before a result of `size` bytes in its outcome.
std::string ResultHeader(std::size_t size) {
  std::string out(1, kResultTag);
  PutNumber(out, size, 4);
  return out;
}

/// The length of the whole outcome that `bytes` begin, once they say it; 0 before.
std::size_t OutcomeLength(std::string_view bytes) {
  std::uint64_t size = 0;
  if (bytes.empty() || bytes[0] != kResultTag || !Reader(bytes.substr(1)).Number(size, 4)) return 0;
  return static_cast<std::size_t>(size) + 5;
}

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

/// The child's side: read and send the outcome. A result goes out as it is, behind its header:
/// a diskette's volume is not copied once more.
void RunChild(const std::function<ContainedBytes()>& read, int out) {
  ContainedBytes result;
  std::string failure;
  try {
    result = read();
  } catch (const DriveError& error) {
    failure = EncodeFailure(error);
  } catch (const std::exception& error) {
    failure = EncodeFailure(DriveError(DriveFailure::kGeneralFailure, error.what()));
  }
  // A reader that went away is no concern of the child's.
  if (!failure.empty()) {
    process::WriteAll(out, failure);
  } else if (process::WriteAll(out, ResultHeader(result.size()))) {
    process::WriteAll(out, AsText(result));
  }
}

/// What became of a child that left no outcome. A reader dies only on what it was given, so the
/// words put the image first.
std::string HowItEnded(int status, const std::string& reader) {
  if (WIFSIGNALED(status)) {
    return "damaged disk image (" + reader + " failed reading it: " + strsignal(WTERMSIG(status)) +
           ")";
  }
  return "damaged disk image (" + reader + " gave up reading it: exit status " +
         std::to_string(WEXITSTATUS(status)) + ")";
}

/// Reads the child's pipe until its end or `deadline`, keeping at most `most` bytes; false when
/// the deadline came first or more came (`too_much`). Room for the whole outcome is made once
/// its header tells its length.
bool ReadUntil(int fd, process::Clock::time_point deadline, std::size_t most,
               ContainedBytes& bytes, bool& too_much) {
  char buffer[65536];
  bool sized = false;
  for (;;) {
    if (!process::WaitReady(fd, POLLIN, deadline)) return false;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    too_much = static_cast<std::size_t>(n) > most - std::min(most, bytes.size());
    if (too_much) return false;
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (!sized && bytes.size() >= 5) {
      sized = true;
      bytes.reserve(std::min(most, std::max(bytes.size(), OutcomeLength(AsText(bytes)))));
    }
  }
}

/// What the child may take of the machine; `limit` is the time it is given.
std::vector<std::pair<int, rlim_t>> ChildLimits(std::chrono::milliseconds limit) {
  const auto seconds = static_cast<rlim_t>(std::chrono::ceil<std::chrono::seconds>(limit).count());
  std::vector<std::pair<int, rlim_t>> limits = {
      {RLIMIT_CORE, 0}, {RLIMIT_FSIZE, kChildFileSize}, {RLIMIT_CPU, seconds + 1}};
  if (kLimitAddressSpace) limits.emplace_back(RLIMIT_AS, kChildAddressSpace);
  return limits;
}

}  // namespace

std::string EncodeResult(std::string_view result) {
  return ResultHeader(result.size()).append(result);
}

std::string EncodeFailure(const DriveError& error) {
  std::string out(1, kFailureTag);
  PutNumber(out, error.failure() == DriveFailure::kNotReady ? 0 : 1, 1);
  PutNumber(out, static_cast<std::uint64_t>(error.kind()), 1);
  PutText(out, error.what());
  return out;
}

bool FindResult(std::string_view bytes, std::size_t& start) {
  if (bytes.empty()) return false;
  Reader reader(bytes.substr(1));
  if (bytes[0] == kFailureTag) {
    std::uint64_t failure = 0, kind = 0;
    std::string text;
    if (!reader.Number(failure, 1) || failure > 1 || !reader.Number(kind, 1) ||
        kind > static_cast<std::uint64_t>(DiskKind::kUndetected) || !reader.Text(text) ||
        !reader.AtEnd()) {
      return false;
    }
    throw DriveError(failure == 0 ? DriveFailure::kNotReady : DriveFailure::kGeneralFailure, text,
                     static_cast<DiskKind>(kind));
  }
  std::uint64_t size = 0;
  if (bytes[0] != kResultTag || !reader.Skip(size) || !reader.AtEnd()) return false;
  start = 5;
  return true;
}

ContainedBytes ReadContained(const std::function<ContainedBytes()>& read,
                             std::chrono::milliseconds limit, const std::string& reader,
                             std::size_t most_bytes, const std::vector<int>& keep) {
  const auto cannot_start = [&reader](int error) {
    return DriveError(DriveFailure::kGeneralFailure,
                      "cannot start " + reader + ": " + std::strerror(error));
  };
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw cannot_start(errno);
  const process::OwnedFd read_end(pipe_fds[0]);
  process::OwnedFd write_end(pipe_fds[1]);
  const process::Clock::time_point deadline = process::Clock::now() + limit;
  process::StartOptions options;
  options.keep = keep;
  options.keep.push_back(write_end.get());
  options.limits = ChildLimits(limit);
  const int out = write_end.get();
  process::Child child;
  const int error = process::StartFunction([&read, out] { RunChild(read, out); }, options, child);
  if (error != 0) throw cannot_start(error);
  write_end.Reset();
  ContainedBytes bytes;
  // The outcome's own framing comes on top of the result.
  bool too_much = false;
  if (!ReadUntil(read_end.get(), deadline, most_bytes + 64, bytes, too_much)) {
    child.End();
    if (too_much) {
      throw DriveError(DriveFailure::kGeneralFailure,
                       "damaged disk image (" + reader + " made more of it than a diskette holds)");
    }
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit).count();
    throw DriveError(DriveFailure::kGeneralFailure, reader + " did not finish reading it within " +
                                                        std::to_string(seconds) +
                                                        (seconds == 1 ? " second" : " seconds"));
  }
  const int status = child.Reap();
  std::size_t start = 0;
  if (FindResult(AsText(bytes), start)) {
    // The header goes; the result stays where it came.
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
    return bytes;
  }
  throw DriveError(DriveFailure::kGeneralFailure, HowItEnded(status, reader));
}

}  // namespace drives
