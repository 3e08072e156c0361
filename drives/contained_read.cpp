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
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <ratio>
#include <span>
#include <string_view>
#include <utility>

#include "drives/drive.h"
#include "process/child.h"
#include "process/io.h"
#include "process/little_endian.h"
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

void PutText(std::string& out, const std::string& text) {
  process::AppendLittleEndian(out, text.size(), 4);
  out += text;
}

/// Reads the numbers and what PutText wrote, never past the end of the bytes.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool Number(std::uint64_t& value, int bytes) {
    if (bytes_.size() - at_ < static_cast<std::size_t>(bytes)) return false;
    value = process::LittleEndianAt(bytes_.data() + at_, bytes);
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
  process::AppendLittleEndian(out, size, 4);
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
bool ReadUntil(int fd, process::Clock::time_point deadline, std::size_t most, ContainedBytes& bytes,
               bool& too_much) {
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

/// The reason of a read that took longer than `limit`.
std::string TimedOut(std::chrono::milliseconds limit, const std::string& reader) {
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit).count();
  return reader + " did not finish reading it within " + std::to_string(seconds) +
         (seconds == 1 ? " second" : " seconds");
}

/// The reason of a read that sent more than a disk holds.
std::string TooMuch(const std::string& reader) {
  return "damaged disk image (" + reader + " made more of it than a diskette holds)";
}

/// What the child may take of the machine; `limit` is the time it is given.
std::vector<std::pair<int, rlim_t>> ChildLimits(std::chrono::milliseconds limit) {
  const auto seconds = static_cast<rlim_t>(std::chrono::ceil<std::chrono::seconds>(limit).count());
  std::vector<std::pair<int, rlim_t>> limits = {
      {RLIMIT_CORE, 0}, {RLIMIT_FSIZE, kChildFileSize}, {RLIMIT_CPU, seconds + 1}};
  if (kLimitAddressSpace) limits.emplace_back(RLIMIT_AS, kChildAddressSpace);
  return limits;
}

/// How many reads one ContainedReader child makes before a new one takes over: what a reader
/// leaks, or keeps of earlier inputs, stays small.
constexpr int kReadsPerChild = 256;

/// Lets the child use `seconds` of processor time more than it has used, below its hard limit.
void AllowProcessorTime(rlim_t seconds) {
  timespec used{};
  rlimit limit{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0 || getrlimit(RLIMIT_CPU, &limit) != 0) {
    return;
  }
  const auto spent = static_cast<rlim_t>(used.tv_sec + 1);
  limit.rlim_cur = std::min(limit.rlim_max, spent + seconds + 1);
  setrlimit(RLIMIT_CPU, &limit);
}

/// The ContainedReader child's side: each request is a length and the request's bytes; each
/// outcome goes to `output` and its length back on `channel`. Ends when the requests do.
void Serve(const ContainedReader::Body& body, int channel, int input, int output, rlim_t seconds) {
  using process::ReadEnd;
  for (;;) {
    char length[4];
    if (process::ReadExactly(channel, length, process::kNoDeadline) != ReadEnd::kDone) return;
    std::string request(process::LittleEndianAt(length, 4), '\0');
    if (process::ReadExactly(channel, request, process::kNoDeadline) != ReadEnd::kDone) return;
    AllowProcessorTime(seconds);
    ContainedBytes result;
    std::string head;
    try {
      result = body(input, request);
      head = ResultHeader(result.size());
    } catch (const DriveError& error) {
      head = EncodeFailure(error);
      result.clear();
    } catch (const std::exception& error) {
      head = EncodeFailure(DriveError(DriveFailure::kGeneralFailure, error.what()));
      result.clear();
    }
    const std::size_t total = head.size() + result.size();
    // Cut to this outcome, so that a large one before it holds no memory after it.
    if (!process::WriteAllAt(output, head, 0) ||
        !process::WriteAllAt(output, AsText(result), static_cast<off_t>(head.size())) ||
        ftruncate(output, static_cast<off_t>(total)) != 0) {
      return;
    }
    std::string reply;
    process::AppendLittleEndian(reply, total, 8);
    if (!process::WriteAll(channel, reply)) return;
  }
}

}  // namespace

std::string EncodeResult(std::string_view result) {
  return ResultHeader(result.size()).append(result);
}

std::string EncodeFailure(const DriveError& error) {
  std::string out(1, kFailureTag);
  process::AppendLittleEndian(out, error.failure() == DriveFailure::kNotReady ? 0 : 1, 1);
  process::AppendLittleEndian(out, static_cast<std::uint64_t>(error.kind()), 1);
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
    throw DriveError(DriveFailure::kGeneralFailure,
                     too_much ? TooMuch(reader) : TimedOut(limit, reader));
  }
  // A child that closed its pipe is still held to its time.
  if (!child.WaitUntil(deadline)) {
    child.End();
    throw DriveError(DriveFailure::kGeneralFailure, TimedOut(limit, reader));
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

ContainedReader::ContainedReader(Body body, std::chrono::milliseconds limit, std::string reader,
                                 std::size_t most_bytes)
    : body_(std::move(body)), limit_(limit), reader_(std::move(reader)), most_bytes_(most_bytes) {}

ContainedBytes ContainedReader::Read(std::span<const std::uint8_t> input,
                                     const std::string& request) {
  if (reads_ >= kReadsPerChild) Stop();
  const bool fresh = !child_.running();
  try {
    return ReadOnce(input, request);
  } catch (const DriveError&) {
    // An image that keeps the reader busy gets no second go. A reader that ran out of time
    // having hardly run was kept from running (a machine under load) or stuck outside the
    // image's decoding: a new one reads it again, once.
    const bool stalled = timed_out_ && child_.ProcessorTime() < limit_ / 4;
    Stop();
    if (timed_out_ ? !stalled : fresh) throw;
  }
  // Else the failure may be the leftovers of an earlier read: a new child tells.
  return ReadOnce(input, request);
}

ContainedBytes ContainedReader::ReadOnce(std::span<const std::uint8_t> input,
                                         const std::string& request) {
  timed_out_ = false;
  if (!child_.running()) Start();
  const process::Clock::time_point deadline = process::Clock::now() + limit_;
  if (!process::WriteAllAt(input_.get(), AsText(input), 0) ||
      ftruncate(input_.get(), static_cast<off_t>(input.size())) != 0) {
    throw DriveError(DriveFailure::kGeneralFailure,
                     std::string("cannot copy it: ") + std::strerror(errno));
  }
  std::string message;
  process::AppendLittleEndian(message, request.size(), 4);
  message += request;
  for (std::string_view rest = message; !rest.empty();) {
    const ssize_t n = send(channel_.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Ended(deadline);
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  char reply[8];
  if (const process::ReadEnd end = process::ReadExactly(channel_.get(), reply, deadline);
      end != process::ReadEnd::kDone) {
    if (end == process::ReadEnd::kEnded) Ended(deadline);
    timed_out_ = true;
    throw DriveError(DriveFailure::kGeneralFailure, TimedOut(limit_, reader_));
  }
  ++reads_;
  const std::uint64_t length = process::LittleEndianAt(reply, 8);
  // The outcome's own framing comes on top of the result.
  if (length > most_bytes_ + 64) throw DriveError(DriveFailure::kGeneralFailure, TooMuch(reader_));
  ContainedBytes bytes(static_cast<std::size_t>(length));
  std::size_t start = 0;
  if (!process::ReadAllAt(output_.get(), bytes, 0) || !FindResult(AsText(bytes), start)) {
    throw DriveError(DriveFailure::kGeneralFailure,
                     "damaged disk image (" + reader_ + " sent no whole outcome)");
  }
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
  return bytes;
}

void ContainedReader::Start() {
  const auto cannot_start = [this](int error) {
    return DriveError(DriveFailure::kGeneralFailure,
                      "cannot start " + reader_ + ": " + std::strerror(error));
  };
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw cannot_start(errno);
  channel_.Reset(ends[0]);
  const process::OwnedFd other_end(ends[1]);
  input_.Reset(memfd_create("contained-input", MFD_CLOEXEC));
  output_.Reset(memfd_create("contained-output", MFD_CLOEXEC));
  if (!input_.valid() || !output_.valid()) throw cannot_start(errno);
  const auto seconds = static_cast<rlim_t>(std::chrono::ceil<std::chrono::seconds>(limit_).count());
  process::StartOptions options;
  options.keep = {other_end.get(), input_.get(), output_.get()};
  options.limits = ChildLimits(limit_);
  // Each read is allowed its own time below this, from what the child has used before it.
  for (auto& [resource, value] : options.limits) {
    if (resource == RLIMIT_CPU) value = (seconds + 2) * kReadsPerChild;
  }
  const int channel = other_end.get(), input = input_.get(), output = output_.get();
  const int error = process::StartFunction(
      [this, channel, input, output, seconds] { Serve(body_, channel, input, output, seconds); },
      options, child_);
  if (error != 0) throw cannot_start(error);
  reads_ = 0;
}

void ContainedReader::Stop() {
  child_.End();
  channel_.Reset();
  input_.Reset();
  output_.Reset();
}

void ContainedReader::Ended(process::Clock::time_point deadline) {
  channel_.Reset();
  // A child that closed its end is still held to its time.
  if (!child_.WaitUntil(deadline)) {
    timed_out_ = true;
    throw DriveError(DriveFailure::kGeneralFailure, TimedOut(limit_, reader_));
  }
  const int status = child_.Reap();
  throw DriveError(DriveFailure::kGeneralFailure, HowItEnded(status, reader_));
}

}  // namespace drives
