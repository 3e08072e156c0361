#include "process/child.h"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <fstream>
#include <string>

#include "process/signals.h"

namespace process {
namespace {

// What a child wrote to its standard output, a file in memory.
class Output {
 public:
  Output() : fd_(memfd_create("child-output", MFD_CLOEXEC)) {}
  int fd() const { return fd_.get(); }
  std::string Text() const {
    std::string text(4096, '\0');
    const ssize_t got = pread(fd_.get(), text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
  }

 private:
  OwnedFd fd_;
};

// Running, and not just a zombie that some reaper has yet to collect.
bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t state = line.rfind(')') + 2;
  return state < line.size() && line[state] != 'Z' && line[state] != 'X';
}

TEST(ChildTest, AStartThatFailsGivesTheExecsErrno) {
  const struct {
    const char* path;
    int expected;
  } cases[] = {{"/nonexistent/program", ENOENT}, {"/etc/passwd", EACCES}, {"/tmp", EACCES}};
  for (const auto& c : cases) {
    Child child;
    EXPECT_EQ(Start(c.path, {c.path}, {}, child), c.expected) << c.path;
    EXPECT_FALSE(child.running()) << c.path << ": a failed start leaves nothing to reap";
  }
}

// Whatever this process has set up (an ignored SIGPIPE, a blocked SIGTERM, an open descriptor
// without close-on-exec), the child starts as a fresh program: its own group, the ordinary
// signals, and only the descriptors it was given. The shell reads its own signal masks itself and
// lists its descriptors with one simple command: while it starts a command it blocks every signal
// for a moment, and while it sets up a pipeline it holds the pipe's ends.
TEST(ChildTest, TheChildStartsCleanInAGroupOfItsOwn) {
  signal(SIGPIPE, SIG_IGN);
  const SignalsBlocked blocked({SIGTERM});
  const OwnedFd stray(dup(STDERR_FILENO));
  Output output;
  StartOptions options;
  options.output = output.fd();
  Child child;
  ASSERT_EQ(Start("/bin/sh",
                  {"sh", "-c",
                   "while IFS= read -r line; do case $line in Sig[IB]*) echo \"$line\";; esac; "
                   "done </proc/$$/status; ls /proc/$$/fd; "
                   "[ $(ps -o pgid= -p $$) = $$ ] && echo own group"},
                  options, child),
            0);
  const int status = child.Reap();
  signal(SIGPIPE, SIG_DFL);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output.Text();
  EXPECT_EQ(output.Text(),
            "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n0\n1\n2\nown group\n");
}

// Refuses close_range to this process from now on, as an older kernel or a container's filter
// does; false when the filter cannot be set.
bool RefuseCloseRange() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close_range, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Without close_range the child still gets only the descriptors it was given, among them one
// far up that a loop to the limit would reach last.
TEST(ChildTest, WithoutCloseRangeTheChildGetsOnlyItsDescriptors) {
  const pid_t tester = fork();
  if (tester == 0) {
    if (!RefuseCloseRange() || close_range(3, ~0U, 0) == 0) _exit(2);
    dup2(STDERR_FILENO, 900);
    Output output;
    StartOptions options;
    options.output = output.fd();
    Child child;
    if (Start("/bin/sh", {"sh", "-c", "ls /proc/$$/fd"}, options, child) != 0) _exit(3);
    child.Reap();
    _exit(output.Text() == "0\n1\n2\n" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(tester, &status, 0), tester);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: other descriptors open; 2: no filter; 3: no start";
}

// A wait with a deadline leaves a running child running; End ends its whole group at once.
TEST(ChildTest, WaitWithADeadlineAndEndOfTheGroup) {
  Output output;
  StartOptions options;
  options.output = output.fd();
  Child child;
  ASSERT_EQ(Start("/bin/sh", {"sh", "-c", "sleep 30 & echo $!; wait"}, options, child), 0);
  EXPECT_FALSE(child.WaitUntil(Clock::now() + std::chrono::milliseconds(100)));
  const pid_t background = std::stoi(output.Text());
  child.End();
  EXPECT_FALSE(child.running());
  for (int i = 0; i < 100 && Alive(background); ++i) usleep(10'000);
  EXPECT_FALSE(Alive(background)) << "the child's own child outlived the group's end";
}

}  // namespace
}  // namespace process
