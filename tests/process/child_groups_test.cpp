#include "process/child_groups.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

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
