#include "process/child_groups.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "process/child.h"

namespace process {
namespace {

// A child that leads a group of its own and would sleep far longer than the test; `ignore_term`
// makes it one that a gentle end cannot end.
Child StartSleeper(GroupEnd end, bool ignore_term = false) {
  StartOptions options;
  options.group_end = end;
  Child child;
  const std::function<void()> sleep = [ignore_term] {
    if (ignore_term) signal(SIGTERM, SIG_IGN);
    for (;;) pause();
  };
  EXPECT_EQ(StartFunction(sleep, options, child), 0);
  return child;
}

int TermSignal(Child& child) {
  const int status = child.Reap();
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(ChildGroupsTest, EndingEndsNotedGroupsEachAsItAsked) {
  Child killed = StartSleeper(GroupEnd::kKill);
  Child terminated = StartSleeper(GroupEnd::kTerminateFirst);
  Child stubborn = StartSleeper(GroupEnd::kTerminateFirst, true);
  Child forgotten = StartSleeper(GroupEnd::kKill);
  ForgetChildGroup(forgotten.pid());
  usleep(50'000);  // the stubborn one has set its disposition

  EndChildGroups(std::chrono::milliseconds(200));
  EXPECT_EQ(TermSignal(killed), SIGKILL);
  EXPECT_EQ(TermSignal(terminated), SIGTERM);
  EXPECT_EQ(TermSignal(stubborn), SIGKILL) << "killed after the grace";
  EXPECT_FALSE(forgotten.WaitUntil(Clock::now() + std::chrono::milliseconds(50)))
      << "a forgotten group is left alone";
}

}  // namespace
}  // namespace process

namespace process {
namespace {

// A pool of workers, each a child of the toolkit that starts children of its own (the
// catalogue's scan, whose workers read images through the libdsk child): the workers must not
// inherit the table their parent held while forking them, and a pool larger than the table is
// refused, not hung.
TEST(ChildGroupsTest, AFunctionChildStartsChildrenOfItsOwn) {
  std::vector<Child> workers(12);
  for (Child& worker : workers) {
    const std::function<void()> nested = [] {
      Child inner;
      if (StartFunction([] {}, StartOptions{}, inner) != 0) _exit(3);
      _exit(WIFEXITED(inner.Reap()) ? 0 : 4);
    };
    ASSERT_EQ(StartFunction(nested, StartOptions{}, worker), 0);
  }
  for (Child& worker : workers) {
    const int status = worker.Reap();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

}  // namespace
}  // namespace process
