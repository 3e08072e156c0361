// A root directory read in a child process, and the small encoding that brings it back.

#include "drives/contained_read.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

constexpr char kRootTag = 'R';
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
[[noreturn]] void RunChild(const std::function<RootDirectory()>& read, int out, pid_t parent) {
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
    outcome = EncodeRoot(read());
  } catch (const DriveError& error) {
    outcome = EncodeFailure(error);
  } catch (const std::exception& error) {
    outcome = EncodeFailure(DriveError(DriveFailure::kGeneralFailure, error.what()));
  }
  // A reader that went away is no concern of the child's.
  WriteAll(out, outcome);
  _exit(0);
}

/// What became of a child that left no outcome.
std::string HowItEnded(int status, const std::string& reader) {
  if (WIFSIGNALED(status)) {
    return reader + " crashed reading it (" + strsignal(WTERMSIG(status)) + ")";
  }
  return reader + " gave up reading it (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
}

/// Reads the child's pipe until its end or `deadline`; false when the deadline came first.
bool ReadUntil(int fd, std::chrono::steady_clock::time_point deadline, std::string& bytes) {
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
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string EncodeRoot(const RootDirectory& root) {
  std::string out(1, kRootTag);
  PutNumber(out, root.label ? 1 : 0, 1);
  PutText(out, root.label.value_or(""));
  PutNumber(out, root.free_bytes, 8);
  PutNumber(out, root.entries.size(), 4);
  for (const DirEntry& entry : root.entries) {
    PutText(out, entry.name);
    PutText(out, entry.extension);
    PutNumber(out, entry.attributes, 1);
    PutNumber(out, entry.size, 4);
    PutNumber(out, entry.dos_date, 2);
    PutNumber(out, entry.dos_time, 2);
  }
  return out;
}

std::string EncodeFailure(const DriveError& error) {
  std::string out(1, kFailureTag);
  PutNumber(out, error.failure() == DriveFailure::kNotReady ? 0 : 1, 1);
  PutText(out, error.what());
  return out;
}

bool DecodeOutcome(const std::string& bytes, RootDirectory& root) {
  if (bytes.empty()) return false;
  std::string rest = bytes.substr(1);
  Reader reader(rest);
  std::uint64_t number = 0;
  if (bytes[0] == kFailureTag) {
    std::string message;
    if (!reader.Number(number, 1) || number > 1 || !reader.Text(message) || !reader.AtEnd()) {
      return false;
    }
    throw DriveError(number == 0 ? DriveFailure::kNotReady : DriveFailure::kGeneralFailure,
                     message);
  }
  if (bytes[0] != kRootTag) return false;
  RootDirectory got;
  std::string label;
  std::uint64_t has_label = 0, count = 0;
  if (!reader.Number(has_label, 1) || !reader.Text(label) || !reader.Number(got.free_bytes, 8) ||
      !reader.Number(count, 4)) {
    return false;
  }
  if (has_label) got.label = label;
  for (std::uint64_t i = 0; i < count; ++i) {
    DirEntry entry;
    std::uint64_t attributes = 0, size = 0, date = 0, time = 0;
    if (!reader.Text(entry.name) || !reader.Text(entry.extension) ||
        !reader.Number(attributes, 1) || !reader.Number(size, 4) || !reader.Number(date, 2) ||
        !reader.Number(time, 2)) {
      return false;
    }
    entry.attributes = static_cast<std::uint8_t>(attributes);
    entry.size = static_cast<std::uint32_t>(size);
    entry.dos_date = static_cast<std::uint16_t>(date);
    entry.dos_time = static_cast<std::uint16_t>(time);
    got.entries.push_back(std::move(entry));
  }
  if (!reader.AtEnd()) return false;
  root = std::move(got);
  return true;
}

RootDirectory ReadRootContained(const std::function<RootDirectory()>& read,
                                std::chrono::milliseconds limit, const std::string& reader) {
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
  bool ended = ReadUntil(pipe_fds[0], deadline, bytes);
  close(pipe_fds[0]);
  if (!ended) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended) {
    auto seconds = (limit.count() + 999) / 1000;
    throw DriveError(DriveFailure::kGeneralFailure, reader + " did not finish reading it within " +
                                                        std::to_string(seconds) +
                                                        (seconds == 1 ? " second" : " seconds"));
  }
  RootDirectory root;
  if (DecodeOutcome(bytes, root)) return root;
  throw DriveError(DriveFailure::kGeneralFailure, HowItEnded(status, reader));
}

}  // namespace drives
