/*
 * Checks how the interpreter's path is chosen and how the runner starts it, feeds it and ends it,
 * with small shell scripts standing in for the interpreter. The fixture writes a script, runs it
 * and gathers what it prints through the chunk callback into output_, while the returned number is
 * the errno of the start. Later tests look at what the child inherits and which processes remain
 * after a run. Environment, signal dispositions and standard input belong to the whole test
 * process, so a test that changes them puts them back.
 */
#include "services/platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "codes/interpreter_path.h"
#include "process/owned_fd.h"
#include "services/files.h"
#include "support/run_program.h"

namespace quorvent {
namespace {

TEST(InterpreterPath, TakesTheFirstEntryBeginningExactlyComspec) {
  const char* const mixed[] = {"COMSPECX=/wrong",    "comspec=/lower",  "PATH=/bin",
                               "COMSPEC=/first one", "COMSPEC=/second", nullptr};
  EXPECT_EQ(InterpreterPath(mixed, "/beside"), "/first one");
  // Neither entry counts: the name must match in case and be followed by "=", so the fallback path
  // is given.
  const char* const none[] = {"Comspec=/mixed", "COMSPEC", nullptr};
  EXPECT_EQ(InterpreterPath(none, "/beside"), "/beside");
  // An empty value is still a match; it gives an empty path, not the fallback.
  const char* const empty_value[] = {"COMSPEC=", nullptr};
  EXPECT_EQ(InterpreterPath(empty_value, "/beside"), "");
}

TEST(InterpreterPath, WithoutComspecTheInterpreterBesideTheProgram) {
  const char* saved = std::getenv("COMSPEC");
  // Copied into a string before the environment changes, because unsetenv and setenv may
  // invalidate the pointer getenv gave.
  const std::optional<std::string> previous =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  unsetenv("COMSPEC");
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(FindInterpreter(), (program.parent_path() / "quorvent-command").string());
  setenv("COMSPEC", "/some/interpreter", 1);
  EXPECT_EQ(FindInterpreter(), "/some/interpreter");
  if (previous) {
    setenv("COMSPEC", previous->c_str(), 1);
  } else {
    unsetenv("COMSPEC");
  }
}

class LinuxProcessRunnerTest : public ::testing::Test {
 protected:
  std::string Script(const std::string& body, mode_t mode = 0755) {
    const std::filesystem::path path = folder_ / "program";
    test::WriteFile(path, body);
    // chmod sets the exact mode whatever the umask is, so 0644 surely leaves the script without an
    // execute bit.
    chmod(path.c_str(), mode);
    return path.string();
  }
  // Runs `path` and gives the start's errno; what it wrote is in output_.
  int Run(const std::string& path, const std::string& argument = "/C X") {
    output_.clear();
    chunks_ = 0;
    return runner_->Run(path, argument, [this](std::string_view chunk) {
      output_.append(chunk);
      ++chunks_;
    });
  }

  test::TempDir folder_;
  std::unique_ptr<ProcessRunner> runner_ = MakeLinuxProcessRunner();
  std::string output_;
  int chunks_ = 0;
};

TEST_F(LinuxProcessRunnerTest, ReportsWhyAStartFailed) {
  EXPECT_EQ(Run((folder_ / "missing").string()), ENOENT);
  EXPECT_EQ(Run(Script("#!/bin/sh\n", 0644)), EACCES);
  // The file is executable but begins with neither "#!" nor a binary header the kernel knows, so
  // exec itself refuses it.
  EXPECT_EQ(Run(Script("\177garbage\n")), ENOEXEC);
  EXPECT_EQ(Run(folder_.path().string()), EACCES);
  EXPECT_EQ(output_, "");
}

TEST_F(LinuxProcessRunnerTest, MergesBothOutputsInTheOrderWritten) {
  // The script ends with 9 and Run still gives 0, since the result tells only whether the start
  // worked. The order a, b, c holds only if both outputs share one channel.
  EXPECT_EQ(Run(Script("#!/bin/sh\nprintf 'a'\nprintf 'b' >&2\nprintf 'c'\nexit 9\n")), 0);
  EXPECT_EQ(output_, "abc");
}

TEST_F(LinuxProcessRunnerTest, SignalsIgnoredHereAreNotIgnoredByTheInterpreter) {
  struct sigaction ignore = {};
  struct sigaction previous = {};
  ignore.sa_handler = SIG_IGN;
  // An ignored signal stays ignored across exec, so the runner has to reset it for the child. With
  // SIGPIPE ignored here, the child's mask shows whether it did.
  sigaction(SIGPIPE, &ignore, &previous);
  EXPECT_EQ(Run(Script("#!/bin/sh\nexec grep SigIgn /proc/self/status\n")), 0);
  sigaction(SIGPIPE, &previous, nullptr);
  ASSERT_EQ(output_.rfind("SigIgn:\t", 0), 0u) << output_;
  // The mask is hexadecimal and starts after the 8 characters of "SigIgn:" and its tab. Signal n
  // is bit n - 1, so SIGPIPE, 13, is bit 12, or 0x1000.
  const unsigned long long ignored = std::stoull(output_.substr(8), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << output_;
}

TEST_F(LinuxProcessRunnerTest, TheInterpreterReadsThisProgramsStandardInput) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  process::OwnedFd reader(ends[0]), writer(ends[1]);
  ASSERT_EQ(write(writer.get(), "R\n", 2), 2);
  // The two bytes wait in the pipe. With the writing end closed, a script that reads further meets
  // end of file and does not hang.
  writer.Reset();
  const process::OwnedFd saved(dup(STDIN_FILENO));
  dup2(reader.get(), STDIN_FILENO);
  reader.Reset();
  const int error =
      Run(Script("#!/bin/sh\nprintf 'Abort, Retry, Fail?'\nread key\nprintf '%s' \"$key\"\n"));
  // Standard input is put back before any check, so a failing one cannot leave later tests reading
  // the pipe.
  dup2(saved.get(), STDIN_FILENO);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(output_, "Abort, Retry, Fail?R");
}

// The interpreter's group is its own, led by the guard that started it (its parent), which ends
// the group with this program.
TEST_F(LinuxProcessRunnerTest, TheInterpreterRunsInAProcessGroupOfItsOwn) {
  EXPECT_EQ(Run(Script("#!/bin/sh\nprintf '%s %s' $PPID $(ps -o pgid= -p $$)\n")), 0);
  std::istringstream noted(output_);
  pid_t guard = 0, group = 0;
  noted >> guard >> group;
  EXPECT_EQ(group, guard) << output_;
  EXPECT_NE(group, getpgrp()) << output_;
}

TEST_F(LinuxProcessRunnerTest, AnErrorWhileItRunsEndsTheInterpreterAndItsGroup) {
  // The interpreter writes its pid, then its child sleeps far longer than the test.
  const std::string script = Script("#!/bin/sh\nsleep 100 &\necho $!\nwait\n");
  std::string pid;
  EXPECT_THROW(runner_->Run(script, "/C X",
                            [&](std::string_view chunk) {
                              // A chunk may end anywhere, so the pid counts as complete only once
                              // its newline has come; then the callback throws.
                              pid.append(chunk);
                              if (pid.find('\n') != std::string::npos)
                                throw std::runtime_error("shown");
                            }),
               std::runtime_error);
  ASSERT_FALSE(pid.empty());
  // SIGKILL of the group reaches the sleeper at once; its parent, gone, cannot reap it at once.
  const pid_t sleeper = std::stoi(pid);
  bool gone = false;
  // Polls for up to 2 seconds, 200 times 10 ms. The sleeper is gone when its pid no longer exists
  // or its stat line shows state Z, a zombie not yet reaped.
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = kill(sleeper, 0) != 0 ||
           test::ReadFile("/proc/" + pid.substr(0, pid.size() - 1) + "/stat").find(") Z") !=
               std::string::npos;
    if (!gone) usleep(10'000);
  }
  EXPECT_TRUE(gone) << "the interpreter's child still runs";
}

// An interpreter that leaves a child behind holding its output: the run is over when the
// interpreter ends, with what it wrote shown, and the child is ended with its group.
TEST_F(LinuxProcessRunnerTest, TheRunEndsWithTheInterpreterNotWithWhatItLeftBehind) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Run(Script("#!/bin/sh\nsleep 30 &\necho $!\n")), 0);
  // The sleeper inherits the output and would hold it open for 30 seconds, so a run that waited
  // for end of file would miss this limit.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  ASSERT_FALSE(output_.empty());
  const std::string pid = output_.substr(0, output_.find('\n'));
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    const std::string stat = test::ReadFile("/proc/" + pid + "/stat");
    gone = stat.empty() || stat.find(") Z") != std::string::npos;
    if (!gone) usleep(10'000);
  }
  EXPECT_TRUE(gone) << "what the interpreter left behind still runs";
}

TEST(StartErrorNumber, LackOfMemoryOrProcessesIsOutOfMemory) {
  const struct {
    int error;
    // A shortage of memory, processes or descriptors gives 7; a file that cannot be run gives 5,
    // and so does E2BIG, an argument list that is too long.
    int expected;
  } cases[] = {{ENOMEM, 7}, {EAGAIN, 7},  {EMFILE, 7},  {ENOENT, 5},
               {EACCES, 5}, {ENOEXEC, 5}, {ENOTDIR, 5}, {E2BIG, 5}};
  for (const auto& c : cases) EXPECT_EQ(StartErrorNumber(c.error), c.expected) << c.error;
}

}  // namespace
}  // namespace quorvent
