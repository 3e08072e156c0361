/*
 * Runs a program with its three standard streams on pipes and collects what it prints, and offers
 * scratch folders and whole-file reads and writes. RunBinary forks, feeds input and drains both
 * outputs in one poll loop, then reaps the child for its status.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "process/owned_fd.h"

extern char** environ;

namespace quorvent::test {

ProgramRun RunBinary(const std::string& path, const ProgramOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe");
  process::OwnedFd child_in(in_pipe[0]), input(in_pipe[1]), output(out_pipe[0]),
      child_out(out_pipe[1]), errors(err_pipe[0]), child_err(err_pipe[1]);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The copies on 0 to 2 stay open. An inherited write end of the input pipe would keep the
    // child from ever seeing end of input.
    for (process::OwnedFd* end : {&child_in, &input, &output, &child_out, &errors, &child_err})
      end->Reset();
    // No terminal for the child: it must run as a script would.
    setsid();
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
    for (const auto& name : options.unset) unsetenv(name.c_str());
    for (const auto& [name, value] : options.set) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& argument : options.arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  // While the parent held the write ends of the output pipes, the reads below would never reach
  // end of file.
  child_in.Reset();
  child_out.Reset();
  child_err.Reset();
  // Writing to a child that has gone then fails with EPIPE instead of killing the test; the
  // setting stays for the whole process.
  signal(SIGPIPE, SIG_IGN);
  ProgramRun run;
  std::size_t sent = 0;
  if (options.input.empty()) input.Reset();
  pollfd fds[3] = {{output.get(), POLLIN, 0}, {errors.get(), POLLIN, 0}, {input.get(), POLLOUT, 0}};
  int open_outputs = 2;
  while (open_outputs > 0) {
    fds[2].fd = input.get();
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        (i == 0 ? output : errors).Reset();
        fds[i].fd = -1;
        --open_outputs;
      } else {
        (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(got));
      }
    }
    if (input.valid() && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t put =
          write(input.get(), options.input.data() + sent, options.input.size() - sent);
      if (put > 0) sent += static_cast<std::size_t>(put);
      // A failed write drops the rest of the input, as when the child stops reading early.
      if (put < 0 || sent == options.input.size()) input.Reset();
    }
  }
  input.Reset();
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by SIGKILL, signal 9, gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvent-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace quorvent::test
