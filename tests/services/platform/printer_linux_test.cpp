// The Linux printer destinations, through the channel, with real things: /dev/full, missing
// paths, spool files, and print commands run by /bin/sh.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "services/errors.h"
#include "services/platform/linux_printer.h"
#include "services/printer.h"
#include "support/fake_console.h"
#include "support/run_program.h"

namespace quorvent {
namespace {

using std::chrono::milliseconds;
using test::ErrorFrom;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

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

TEST_F(LinuxPrinterTest, PrintCommandRunsOncePerOpenAndHasEverythingAtTheClose) {
  const auto job = dir_ / "job.prn";
  const auto runs = dir_ / "runs";
  Use("|cat >> '" + job.string() + "'; echo run >> '" + runs.string() + "'");
  // More than a pipe holds, so that the command is still reading when the close comes.
  SetPrinterWidth(255);
  for (int i = 0; i < 4; ++i) PrinterWrite(Text(std::string(30000, 'x')), kNoLineEnd);
  PrinterClose();
  EXPECT_EQ(ReadFile(job).size(), 120000u) << "the close waits for the command";
  PrinterWrite("y", kNoLineEnd);
  PrinterClose();
  EXPECT_EQ(ReadFile(job).size(), 120001u);
  EXPECT_EQ(ReadFile(runs), "run\nrun\n");
}

TEST_F(LinuxPrinterTest, CommandThatEndsEarlyIsUnavailableAtTheNextWrite) {
  Use("|head -c 1 >/dev/null");
  const Text block(std::string(4096, 'x'));
  int error = 0;
  // The pipe holds 64 KiB; well before 16 MiB a write must find it closed.
  for (int i = 0; i < 4096 && error == 0; ++i) {
    error = ErrorFrom([&] {
      PrinterWrite(block, kNoLineEnd);
      FlushPrinter();
    });
  }
  EXPECT_EQ(error, 68);
  EXPECT_EQ(ErrorFrom([] { PrinterClose(); }), 0) << "reported once";
}

TEST_F(LinuxPrinterTest, CommandThatFailsIsUnavailableAtTheClose) {
  Use("|cat >/dev/null; exit 3");
  PrinterWrite("label", kLineEnd);
  EXPECT_EQ(ErrorFrom([] { PrinterClose(); }), 68);
}

TEST_F(LinuxPrinterTest, CommandThatStopsReadingTimesOut) {
  Use("|exec sleep 30", milliseconds(100));
  EXPECT_EQ(ErrorFrom([] {
              PrinterWrite(Text(std::string(32767, 'x')), kNoLineEnd);
              PrinterWrite(Text(std::string(32767, 'x')), kNoLineEnd);
              PrinterWrite(Text(std::string(32767, 'x')), kNoLineEnd);
              FlushPrinter();
            }),
            24);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorFrom([] { PrinterClose(); }), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20))
      << "the stuck command is stopped, not waited for";
}

TEST_F(LinuxPrinterTest, CommandThatDoesNotEndAfterItsInputTimesOut) {
  Use("|exec sleep 30", milliseconds(100));
  PrinterWrite("a", kNoLineEnd);
  FlushPrinter();
  EXPECT_EQ(ErrorFrom([] { PrinterClose(); }), 24);
}

}  // namespace
}  // namespace quorvent
