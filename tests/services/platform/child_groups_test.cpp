#include "services/platform/child_groups.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvent {
namespace {

// A child that leads a group of its own and would sleep far longer than the test.
pid_t StartSleeper() {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    pause();
    _exit(0);
  }
  setpgid(pid, pid);
  return pid;
}

TEST(ChildGroupsTest, EndingKillsNotedGroupsOnly) {
  const pid_t noted = StartSleeper();
  const pid_t forgotten = StartSleeper();
  ASSERT_TRUE(NoteChildGroup(noted));
  ASSERT_TRUE(NoteChildGroup(forgotten));
  ForgetChildGroup(forgotten);

  EndChildGroups();
  int status = 0;
  ASSERT_EQ(waitpid(noted, &status, 0), noted);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(waitpid(forgotten, &status, WNOHANG), 0) << "a forgotten group is left alone";

  kill(forgotten, SIGKILL);
  waitpid(forgotten, &status, 0);
  EndChildGroups();  // nothing noted: nothing sent
}

}  // namespace
}  // namespace quorvent
