#include "cli/standard_output.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace cli {

namespace {

// Keeps SIGPIPE from this thread while it lives: a write into a closed pipe fails with EPIPE,
// and the signal that write raised is taken away before the mask is put back.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
  }
  ~PipeSignalHeld() {
    const timespec now{};
    while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t before_{};
};

}  // namespace

int Put(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return 0;
  return errno != 0 ? errno : EIO;
}

int Flush() { return std::fflush(stdout) == 0 ? 0 : (errno != 0 ? errno : EIO); }

int StatusAfterWriting(const char* program, int error) {
  if (error == 0 || error == EPIPE) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program, std::strerror(error));
  return 1;
}

int PrintAndEnd(const char* program, std::string_view text) {
  int error = 0;
  {
    const PipeSignalHeld held;
    error = Put(text);
    if (error == 0) error = Flush();
  }
  return StatusAfterWriting(program, error);
}

int PrintVersion(const char* program) {
  return PrintAndEnd(program, std::string(program) + " " QUORVENT_VERSION "\n");
}

}  // namespace cli
