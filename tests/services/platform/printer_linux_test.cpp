// The Linux printer destinations, through the channel, with real things: /dev/full, missing
// paths, spool files, and print commands run by /bin/sh.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "process/owned_fd.h"
#include "services/errors.h"
#include "services/platform/linux_printer.h"
#include "services/printer.h"
#include "support/fake_console.h"
#include "support/run_program.h"

namespace quorvent {
namespace {

using std::chrono::milliseconds;
using test::ErrorFrom;
using test::InFolder;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Whether `pid` is a live process (not gone, not a zombie that nobody has reaped yet).
bool Running(pid_t pid) {
  std::istringstream stat(ReadFile("/proc/" + std::to_string(pid) + "/stat"));
  std::string skip, state;
  stat >> skip >> skip >> state;
  return !state.empty() && state != "Z";
}

class LinuxPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetErrorsForTest();
    ResetPrinterForTest();
    // As the program does: a print command that ends early must not end the process.
    old_sigpipe_ = signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    ResetPrinterForTest();
    signal(SIGPIPE, old_sigpipe_);
  }

  void Use(const std::string& destination, milliseconds limit = kPrinterNoProgressLimit) {
    factory_ = MakeLinuxPrinterFactory(destination, limit);
    AttachPrinter(*factory_);
  }

  TempDir dir_;
  std::unique_ptr<PrinterDeviceFactory> factory_;
  void (*old_sigpipe_)(int) = nullptr;
};

TEST_F(LinuxPrinterTest, DevFullIsOutOfPaper) {
  Use("/dev/full");
  SetPrinterWidth(45);
  EXPECT_EQ(ErrorFrom([] {
              PrinterWrite("DISK", kLineEnd);
              FlushPrinter();
            }),
            27);
}

TEST_F(LinuxPrinterTest, UnopenableDestinationFailsAtTheFirstByteOnly) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing_device = "/dev/quorvent-no-such-printer";
  for (const std::string& destination :
       {(dir_ / "no-folder" / "out.prn").string(), dir_.path().string(), missing_device,
        fifo /* no reader */}) {
    ResetPrinterForTest();
    Use(destination);
    EXPECT_EQ(ErrorFrom([] { SetPrinterWidth(45); }), 0) << destination;
    EXPECT_EQ(ErrorFrom([] { PrinterWrite("", kNoLineEnd); }), 0) << destination;
    EXPECT_EQ(ErrorFrom([] { PrinterWrite("A", kNoLineEnd); }), 68) << destination;
  }
  EXPECT_FALSE(std::filesystem::exists(missing_device)) << "a device name must not become a file";
}

TEST_F(LinuxPrinterTest, SpoolFileIsCreatedThenAlwaysAppendedTo) {
  const auto spool = dir_ / "out.prn";
  const mode_t old_mask = umask(022);
  Use(spool.string());
  PrinterWrite("ab", kLineEnd);
  PrinterClose();
  umask(old_mask);
  struct stat info;
  ASSERT_EQ(stat(spool.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  PrinterWrite("cd", kNoLineEnd);
  PrinterClose();
  EXPECT_EQ(ReadFile(spool), "ab\r\ncd");
}

TEST_F(LinuxPrinterTest, PrintCommandRunsOncePerJobAndHasItAllAtTheJobsEnd) {
  const auto job = dir_ / "job.prn";
  const auto runs = dir_ / "runs";
  Use("|cat >> '" + job.string() + "'; echo run >> '" + runs.string() + "'");
  // More than a pipe holds, so that the command is still reading when the job ends.
  SetPrinterWidth(255);
  for (int i = 0; i < 4; ++i) PrinterWrite(Text(std::string(30000, 'x')), kNoLineEnd);
  PrinterClose();  // the files' close: the job goes on
  PrinterWrite("y", kNoLineEnd);
  EndPrintJob();
  EXPECT_EQ(ReadFile(job).size(), 120001u) << "the job's end waits for the command";
  EXPECT_EQ(ReadFile(runs), "run\n");
  EndPrintJob();  // nothing printed since: no job
  PrinterWrite("z", kNoLineEnd);
  EndPrintJob();
  EXPECT_EQ(ReadFile(job).size(), 120002u);
  EXPECT_EQ(ReadFile(runs), "run\nrun\n");
  EXPECT_EQ(PrinterColumn(), 120002 % 256) << "the job's end leaves the column";
}

// Every way a print command can lose a job, and what the report on standard error adds.
TEST_F(LinuxPrinterTest, LostJobsAreErrorsWithTheCommandsComplaint) {
  // Commands that must end by themselves get a limit that a loaded machine keeps; those that
  // must time out a short one.
  const milliseconds kEnds(10'000), kTimesOut(300);
  const struct {
    const char* name;
    std::string command;
    std::size_t bytes;
    milliseconds limit;
    int expected;
    const char* detail;
  } cases[] = {
      {"exits 0 without reading", "true", 10, kEnds, 68, "without reading"},
      {"reads part of a long job", "head -c 100 >/dev/null", 400000, kEnds, 68, "without reading"},
      {"reads all, fails", "cat >/dev/null; echo 'no such queue' >&2; exit 3", 10, kEnds, 68,
       "no such queue"},
      {"reads all, fails without a word", "cat >/dev/null; exit 1", 10, kEnds, 68,
       "the print command ended with status 1"},
      {"killed", "cat >/dev/null; kill -9 $$", 10, kEnds, 68, "ended by signal 9"},
      // Megabytes of complaint in one line before it reads: only its end is kept.
      {"talks a lot, fails",
       "head -c 3000000 /dev/zero | tr '\\0' x >&2; cat >/dev/null; echo 'last words' >&2; exit 3",
       400000, kEnds, 68, "xxxlast words"},
      {"stops reading", "echo stuck >&2; exec sleep 30", 400000, kTimesOut, 24,
       "stuck\nthe print command took no bytes"},
      {"does not end after its input", "cat >/dev/null; echo late >&2; exec sleep 30", 10,
       kTimesOut, 24, "late\nthe print command did not end"},
  };
  const InFolder here(dir_.path());
  for (const auto& c : cases) {
    ResetPrinterForTest();
    std::filesystem::remove(dir_ / "pid");
    // The shell notes its pid (which an exec'd command keeps) to show that nothing is left.
    Use("|echo $$ >pid; " + c.command, c.limit);
    SetPrinterWidth(255);
    const int error = ErrorFrom([&] {
      for (std::size_t sent = 0; sent < c.bytes; sent += 1000) {
        PrinterWrite(Text(std::string(std::min<std::size_t>(1000, c.bytes - sent), 'x')),
                     kNoLineEnd);
      }
      EndPrintJob();
    });
    EXPECT_EQ(error, c.expected) << c.name;
    EXPECT_NE(PrinterFailureNote().find(c.detail), std::string::npos)
        << c.name << ": " << PrinterFailureNote();
    EXPECT_EQ(PrinterFailureNote().find("printer: |echo $$ >pid; " + c.command), 0u) << c.name;
    EXPECT_LT(PrinterFailureNote().size(), 4096u + 512u) << c.name << ": only the tail";
    EXPECT_EQ(ErrorFrom([] { EndPrintJob(); }), 0) << c.name << ": reported once";
    const pid_t command = std::atoi(ReadFile(dir_ / "pid").c_str());
    ASSERT_GT(command, 0) << c.name;
    for (int i = 0; i < 500 && Running(command); ++i) usleep(10'000);
    EXPECT_FALSE(Running(command)) << c.name << ": the command outlived its job";
  }
}

// A command that has read all of the job and goes on handing it to a slow printer for longer
// than the limit is at work, not stuck: only a command that neither reads nor writes is.
TEST_F(LinuxPrinterTest, ACommandStillHandingTheJobOnIsNotStuck) {
  Use("|cat >/dev/null; for i in 1 2 3 4 5 6 7 8; do sleep 0.1; echo x; done >/dev/null",
      milliseconds(300));
  PrinterWrite("a label", kNoLineEnd);
  EXPECT_EQ(ErrorFrom([] { EndPrintJob(); }), 0) << PrinterFailureNote();
}

// A job cut short starts no command at all, and a job's command starts only with all of it:
// nothing ever sees the end of an incomplete job, whatever ends the program.
TEST_F(LinuxPrinterTest, OnlyACompleteJobReachesTheCommand) {
  const auto seen = dir_ / "seen";
  Use("|cat >>'" + seen.string() + "'; echo >>'" + seen.string() + "'");
  PrinterWrite("half a label", kNoLineEnd);
  FlushPrinter();
  usleep(50'000);
  EXPECT_FALSE(std::filesystem::exists(seen)) << "started before the job was complete";
  AbandonPrintJob();
  EXPECT_FALSE(std::filesystem::exists(seen)) << "the abandoned job reached a command";

  PrinterWrite("a whole label", kNoLineEnd);
  FlushPrinter();
  EndPrintJob();
  EXPECT_EQ(ReadFile(seen), "a whole label\n");
}

// A scheduler that is not there, then one that takes the connection and never answers: the
// first byte fails, the second within the limit instead of waiting for ever.
TEST_F(LinuxPrinterTest, SchedulerMissingOrSilentFailsAtTheFirstByte) {
  // One path for the whole process: libcups reads CUPS_SERVER once.
  const std::string socket_path =
      (std::filesystem::temp_directory_path() / ("quorvent-cups-" + std::to_string(getpid())))
          .string();
  std::filesystem::remove(socket_path);
  const test::ScopedEnv server("CUPS_SERVER", socket_path);
  Use("cups:Q", milliseconds(300));
  EXPECT_EQ(ErrorFrom([] { PrinterWrite("A", kNoLineEnd); }), 68);
  EXPECT_NE(PrinterFailureNote().find("cannot reach the scheduler"), std::string::npos)
      << PrinterFailureNote();

  const process::OwnedFd listening(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));

  const int listener = listening.get();
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);  // never accepted: the kernel completes the connection
  // A named queue, and the default destination, which must be asked for too.
  for (const char* destination : {"cups:Q", "cups:"}) {
    ResetPrinterForTest();
    Use(destination, milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorFrom([] { PrinterWrite("A", kNoLineEnd); }), 24) << destination;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << destination;
    EXPECT_NE(PrinterFailureNote().find("did not answer"), std::string::npos)
        << destination << ": " << PrinterFailureNote();
  }
  std::filesystem::remove(socket_path);
}

}  // namespace
}  // namespace quorvent
