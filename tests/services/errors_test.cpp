/*
 * Checks how an error raised inside a Statement is trapped, and what a run leaves behind when it
 * ends. RaiseError cuts the statement's lambda short; an installed handler's return value then
 * decides whether the lambda runs again or its rest is skipped, and without a handler the error
 * goes on to the caller. The handlers are free functions, so they report through the shared trace
 * and attempts, which SetUp resets. The later tests hand an entry to RunProgram and compare its
 * exit status with what reached the fake screen or standard output.
 */
#include "services/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/run_end.h"
#include "support/fake_console.h"

namespace quorvent {
namespace {

// What the handler routines of these tests saw and did.
std::vector<std::string> trace;
int attempts = 0;

// The statement raises attempts, not this handler, so the choice follows the tries already made: 1
// and 2 give a retry, 3 gives a continue.
HandlerOutcome RetryTwiceThenContinue() {
  trace.push_back("handler");
  return attempts < 3 ? RetryFailed() : ContinueAfterFailed();
}

HandlerOutcome FailInsideHandler() {
  trace.push_back("handler");
  // No return follows because RaiseError does not come back; 57 differs from the statement's 5, so
  // a test can tell whose error got out.
  RaiseError(57);
}

class ErrorsTest : public test::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    trace.clear();
    attempts = 0;
  }
};

TEST_F(ErrorsTest, RetryRunsTheStatementAgainAndContinueSkipsItsRest) {
  InstallHandler(RetryTwiceThenContinue);
  Statement([] {
    ++attempts;
    trace.push_back("try");
    RaiseError(5);
    trace.push_back("never");
  });
  Statement([] { trace.push_back("next"); });
  InstallHandler(nullptr);
  EXPECT_EQ(trace, (std::vector<std::string>{"try", "handler", "try", "handler", "try",
                                             "handler", "next"}));
}

TEST_F(ErrorsTest, WithoutAHandlerTheErrorGoesOn) {
  InstallHandler(RetryTwiceThenContinue);
  InstallHandler(nullptr);
  EXPECT_EQ(test::ErrorFrom([] { Statement([] { RaiseError(5); }); }), 5);
  EXPECT_TRUE(trace.empty());
}

TEST_F(ErrorsTest, AnErrorInsideAHandlerIsNotTrappedAgain) {
  InstallHandler(FailInsideHandler);
  EXPECT_EQ(test::ErrorFrom([] { Statement([] { RaiseError(5); }); }), 57);
  EXPECT_EQ(trace, std::vector<std::string>{"handler"});
}

TEST_F(ErrorsTest, HandlerStaysInstalledAcrossProcedures) {
  const auto install = [] { InstallHandler(RetryTwiceThenContinue); };
  install();
  // Left at 0, attempts would make the handler ask for a retry for ever, since this statement does
  // not count its tries.
  attempts = 3;
  Statement([] { RaiseError(5); });
  EXPECT_EQ(trace, std::vector<std::string>{"handler"});
}

TEST(ErrorMessages, KnownAndUnknownNumbers) {
  EXPECT_EQ(ErrorMessage(53), "File not found");
  EXPECT_EQ(ErrorMessage(62), "Input past end of file");
  EXPECT_EQ(ErrorMessage(75), "Path/File access error");
  EXPECT_EQ(ErrorMessage(3), "Unprintable error");
  EXPECT_EQ(ErrorMessage(200), "Unprintable error");
}

// Runs an entry through RunProgram with the console's output redirected, as in a script.
class RunProgramTest : public test::ConsoleTest {
 protected:
  int Run(void (*entry)(), bool output_redirected = false, bool input_redirected = false) {
    // NoteRedirection takes the input flag first, the opposite of this method's own order.
    NoteRedirection(input_redirected, output_redirected);
    return RunProgram(entry);
  }
};

TEST_F(RunProgramTest, FatalReportOnTheScreenWaitsForAKeyAndFails) {
  keyboard_.Type("xy");
  MoveCursor(5, 10);
  const int status = Run([] { RaiseError(53); });
  EXPECT_EQ(status, kExitFailed);
  const std::string report = Row(6);
  EXPECT_EQ(report.substr(0, 55), "File not found in line 0 of module QUORVENT at address ");
  ASSERT_EQ(report.size(), 64u);
  EXPECT_EQ(report[59], ':');
  // The address is four upper-case hex digits, the colon at index 59 and four more digits; with
  // the 55 characters before it that makes 64.
  for (int i : {55, 56, 57, 58, 60, 61, 62, 63}) {
    EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(report[i])) &&
                !std::islower(static_cast<unsigned char>(report[i])))
        << report;
  }
  EXPECT_EQ(Row(8), "Hit any key to return to system");
  EXPECT_EQ(keyboard_.discards, 1);
  EXPECT_TRUE(display_->restores > 0);
  EXPECT_EQ(ScreenReportCopy(), "\n" + report + "\n");
}

TEST_F(RunProgramTest, RedirectedConsoleHasNoKeyWait) {
  keyboard_.Type("x");
  ::testing::internal::CaptureStdout();
  const int status = Run([] { RaiseError(200); }, /*output_redirected=*/true);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, kExitFailed);
  EXPECT_EQ(out.substr(0, 2), "\r\n");
  EXPECT_EQ(out.substr(2, 58), "Unprintable error in line 0 of module QUORVENT at address ");
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
  // CR LF, 17 characters of message, 41 up to the address, 9 of address and CR LF make 71 bytes,
  // which leaves no room for a key prompt.
  EXPECT_EQ(out.size(), 2 + 17 + 41 + 9 + 2u);
  EXPECT_FALSE(keyboard_.Empty());
}

TEST_F(RunProgramTest, OrderlyEndAndBreak) {
  EXPECT_EQ(Run([] { EndProgram(); }), kExitOrderly);
  EXPECT_EQ(display_->restores, 1);

  SetUp();
  keyboard_.Type("k");
  MoveCursor(4, 7);
  EXPECT_EQ(Run([] { BreakStop(); }), kExitBreak);
  // The break text starts at the cursor, column 7, hence the six spaces; the fatal report starts
  // on the next row instead.
  EXPECT_EQ(Row(4), "      *Break*");
  EXPECT_EQ(Row(5), "Hit any key to return to system");
}

TEST_F(RunProgramTest, StartUpRefusalShowsTheMessageAloneWithoutRestore) {
  ::testing::internal::CaptureStdout();
  const int status = Run([] { StartUpRefusal("Out of memory"); }, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\r\nOut of memory\r\n");
  EXPECT_EQ(status, kExitFailed);
  EXPECT_EQ(display_->restores, 0);
}

}  // namespace
}  // namespace quorvent
