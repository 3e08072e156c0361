// A disk read in a child process, and the small encoding that brings its outcome back.

#include "drives/contained_read.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>

#include "drives/write_all.h"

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
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  bool Number(std::uint64_t& value, int bytes) {
    if (bytes_.size() - at_ < static_cast<std::size_t>(bytes)) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) {
      value |= std::uint64_t{static_cast<unsigned char>(bytes_[at_ + i])} << (8 * i);
    }
    at_ += bytes;
    return true;
  }
  bool Text(std::string& text) {
    std::uint64_t size = 0;
    if (!Number(size, 4) || bytes_.size() - at_ < size) return false;
    text = bytes_.substr(at_, size);
    at_ += size;
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
};

/// The child's side: set itself apart, read, send the outcome, end without running the parent's
/// exit handlers or flushing its buffers.
[[noreturn]] void RunChild(const std::function<std::string()>& read, int out, pid_t parent) {
  // Ends with the interpreter, even one that ended before the child got this far.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
  }
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  if (kLimitAddressSpace) {
    rlimit space{kChildAddressSpace, kChildAddressSpace};
    setrlimit(RLIMIT_AS, &space);
  }
  std::string outcome;
  try {
    outcome = EncodeResult(read());
  } catch (const DriveError& error) {
    outcome = EncodeFailure(error);
  } catch (const std::exception& error) {
    outcome = EncodeFailure(DriveError(DriveFailure::kGeneralFailure, error.what()));
  }
  // A reader that went away is no concern of the child's.
  WriteAll(out, outcome);
  _exit(0);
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
/// the deadline came first or more came (`too_much`).
bool ReadUntil(int fd, std::chrono::steady_clock::time_point deadline, std::size_t most,
               std::string& bytes, bool& too_much) {
  char buffer[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{fd, POLLIN, 0};
    int ready = poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;  // the clock decides at the top
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    too_much = static_cast<std::size_t>(n) > most - std::min(most, bytes.size());
    if (too_much) return false;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string EncodeResult(const std::string& result) {
  std::string out(1, kResultTag);
  PutText(out, result);
  return out;
}

std::string EncodeFailure(const DriveError& error) {
  std::string out(1, kFailureTag);
  PutNumber(out, error.failure() == DriveFailure::kNotReady ? 0 : 1, 1);
  PutNumber(out, static_cast<std::uint64_t>(error.kind()), 1);
  PutText(out, error.what());
  return out;
}

bool DecodeOutcome(const std::string& bytes, std::string& result) {
  if (bytes.empty()) return false;
  std::string rest = bytes.substr(1);
  Reader reader(rest);
  std::uint64_t failure = 0, kind = 0;
  std::string text;
  if (bytes[0] == kFailureTag) {
    if (!reader.Number(failure, 1) || failure > 1 || !reader.Number(kind, 1) ||
        kind > static_cast<std::uint64_t>(DiskKind::kUndetected) || !reader.Text(text) ||
        !reader.AtEnd()) {
      return false;
    }
    throw DriveError(failure == 0 ? DriveFailure::kNotReady : DriveFailure::kGeneralFailure, text,
                     static_cast<DiskKind>(kind));
  }
  if (bytes[0] != kResultTag || !reader.Text(text) || !reader.AtEnd()) return false;
  result = std::move(text);
  return true;
}

std::string ReadContained(const std::function<std::string()>& read, std::chrono::milliseconds limit,
                          const std::string& reader, std::size_t most_bytes) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    throw DriveError(DriveFailure::kGeneralFailure,
                     "cannot start " + reader + ": " + std::strerror(errno));
  }
  auto deadline = std::chrono::steady_clock::now() + limit;
  pid_t parent = getpid();
  pid_t child = fork();
  if (child < 0) {
    int err = errno;
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    throw DriveError(DriveFailure::kGeneralFailure,
                     "cannot start " + reader + ": " + std::strerror(err));
  }
  if (child == 0) {
    close(pipe_fds[0]);
    RunChild(read, pipe_fds[1], parent);
  }
  close(pipe_fds[1]);
  std::string bytes;
  // The outcome's own framing comes on top of the result.
  bool too_much = false;
  bool ended = ReadUntil(pipe_fds[0], deadline, most_bytes + 64, bytes, too_much);
  close(pipe_fds[0]);
  if (!ended) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (too_much) {
    throw DriveError(DriveFailure::kGeneralFailure,
                     "damaged disk image (" + reader + " made more of it than a diskette holds)");
  }
  if (!ended) {
    auto seconds = (limit.count() + 999) / 1000;
    throw DriveError(DriveFailure::kGeneralFailure, reader + " did not finish reading it within " +
                                                        std::to_string(seconds) +
                                                        (seconds == 1 ? " second" : " seconds"));
  }
  std::string result;
  if (DecodeOutcome(bytes, result)) return result;
  throw DriveError(DriveFailure::kGeneralFailure, HowItEnded(status, reader));
}

}  // namespace drives
