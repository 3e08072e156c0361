/*
 * Checks how items are read from numbered files, along with the listing tables, the system date
 * and the closing of files. Most tests write a file named TEMP into a temporary working folder,
 * open it under a number, then alternate AtEndOfFile and ReadItem until the former gives -1, and
 * close everything so that the number is free again. Failures arrive as error numbers through
 * test::ErrorFrom, where 0 means that nothing was raised. SkipItems is held to the same results as
 * that loop, and the last test lets a missing file end a whole run.
 */
#include "services/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "process/owned_fd.h"
#include "services/errors.h"
#include "services/listing_file.h"
#include "services/printer.h"
#include "services/run_end.h"
#include "support/captured_stdout.h"
#include "support/fake_console.h"
#include "support/recording_printer.h"
#include "support/run_program.h"

namespace quorvent {
namespace {

using namespace std::string_literals;

using test::InFolder;

class FilesTest : public test::ConsoleTest {
 protected:
  // Open files and the attached clock are shared by the whole process, so they are put back here
  // even when a failed ASSERT leaves a test early.
  void TearDown() override {
    CloseAllFiles();
    AttachClock(nullptr);
  }

  // Every item of a file holding `bytes`, as the listing readers take them; "<62>" marks a
  // ReadItem that found nothing left after AtEndOfFile said there was more.
  std::vector<std::string> ItemsOf(const std::string& bytes) {
    test::WriteFile(folder_ / "TEMP", bytes);
    OpenForInput("TEMP", 1);
    std::vector<std::string> items;
    while (AtEndOfFile(1) == 0) {
      // A value that no case expects: it would show up in the list if ReadItem returned without
      // setting the item.
      Text item = "unchanged";
      if (test::ErrorFrom([&] { ReadItem(1, item); }) == 62) {
        items.push_back("<62>");
        // The loop ends only if AtEndOfFile now gives -1, so a failed ReadItem must have used up
        // the spaces it found.
        continue;
      }
      items.emplace_back(item.bytes());
    }
    EXPECT_EQ(AtEndOfFile(1), -1);
    CloseAllFiles();
    return items;
  }

  // Must stay declared before in_folder_, which is built from its path; destruction runs the other
  // way round, so the working folder is given up first.
  test::TempDir folder_;
  InFolder in_folder_{folder_.path()};
};

TEST_F(FilesTest, ReadsItemsByEveryRule) {
  // Items filling one byte less than the reading buffer holds, so that the line end comes in the
  // next read.
  const std::string part(30000, 'x');
  // This comes to 65536 - 1 - 60002 = 5533, so long_line has 65535 bytes. A CR after it is byte
  // 65536, the last of the buffer, and the LF or Y behind it is the first byte of the next read.
  const std::string last(64 * 1024 - 1 - 2 * (part.size() + 1), 'x');
  const std::string long_line = part + "," + part + "," + last;
  std::string many_lines;
  // A line has 13 bytes and the file 156000, more than two buffers. The 64 KiB marks fall 3 and 6
  // bytes into a line, so once just before the B and once just before the C.
  for (int i = 0; i < 12000; ++i) many_lines += "A  B\t C  ,D\r\n";
  // A comma, a CR or the end of the data ends an unquoted item. A lone LF is dropped, and so is a
  // CR right after it, which is why "A\nB\nC,D\n" gives ABC and D. Zero bytes vanish even between
  // quotes, while a comma or a line end between quotes belongs to the item. Ctrl-Z ends the data
  // even in the middle of a line.
  const struct {
    const char* rule;
    std::string bytes;
    std::vector<std::string> items;
  } cases[] = {
      {"empty file", "", {}},
      {"Ctrl-Z first", "\032A\r\n", {}},
      {"comma", "A,B\r\n", {"A", "B"}},
      {"summary line", "12,345 bytes free\r\n", {"12", "345 bytes free"}},
      {"spaces around", "   X  \r\n", {"X"}},
      {"empty line", "\r\n", {""}},
      {"empty items", "A,,B,\r\n", {"A", "", "B", ""}},
      {"quoted comma", "\"A,B\"\r\n", {"A,B"}},
      {"no line end at the end", "A\r\nB", {"A", "B"}},
      {"spaces at the end", "A\r\n   ", {"A", "<62>"}},
      {"LF line ends dropped", "A\nB\nC,D\n", {"ABC", "D"}},
      {"CR right after dropped LFs", "A\n\n\rB\r\n", {"AB"}},
      {"CR alone", "A\rB\r\n", {"A", "B"}},
      {"zero bytes", "A\0B\r\n\"C\0D\"\r\n"s, {"AB", "CD"}},
      {"Ctrl-Z ends the data", "A\r\nB\032C\r\n", {"A", "B"}},
      {"leading tabs, trailing tab kept", " \t\t A\t \r\n", {"A\t"}},
      {"spaces before a comma after a quote", "\"A\"  ,B\r\n", {"A", "B"}},
      {"character after a quote", "\"A\"B\r\n", {"A", "B"}},
      {"CR then character after a quote", "\"A\"\rB\r\n", {"A", "B"}},
      {"quoted across lines", "\"A\r\nB\"\r\n", {"A\r\nB"}},
      {"quote never closed", "\"AB ", {"AB "}},
      {"unquoted text beginning with a quote", "\t\"A B\" C\r\n", {"A B"}},
      {"quote in text never closed", "\t\"  AB  \r\n", {"  AB"}},
      {"quote inside text", "A\"B\"\r\n", {"A\"B\""}},
      {"CR LF across the buffer", long_line + "\r\nY\r\n", {part, part, last, "Y"}},
      {"put back across the buffer", long_line + "\rY\r\n", {part, part, last, "Y"}},
      {"items across the buffer", many_lines,
       [] {
         std::vector<std::string> items;
         // The two spaces before the comma go, while the spaces and the tab inside the item stay;
         // 12000 lines give 24000 items.
         for (int i = 0; i < 12000; ++i) items.insert(items.end(), {"A  B\t C", "D"});
         return items;
       }()},
  };
  for (const auto& c : cases) EXPECT_EQ(ItemsOf(c.bytes), c.items) << c.rule;
}

// The number of items the loop of AtEndOfFile and ReadItem reads from TEMP, or the error the
// first failing ReadItem raises, as "<N>".
std::string CountByItems() {
  OpenForInput("TEMP", 1);
  long long count = 0;
  Text item;
  const int error = test::ErrorFrom([&] {
    // The count goes up only after ReadItem has returned, so an item that raises an error is not
    // counted.
    for (; AtEndOfFile(1) == 0; ++count) ReadItem(1, item);
  });
  CloseAllFiles();
  // A count and an error share one string, "12" or "<5>", so a single comparison covers both
  // outcomes.
  return error ? "<" + std::to_string(error) + ">" : std::to_string(count);
}

// Gives its result in the same form as CountByItems, so SkipItems must agree on the error number
// too, not just on the count.
std::string CountBySkipping() {
  OpenForInput("TEMP", 1);
  long long count = 0;
  const int error = test::ErrorFrom([&] { count = SkipItems(1); });
  CloseAllFiles();
  return error ? "<" + std::to_string(error) + ">" : std::to_string(count);
}

TEST_F(FilesTest, SkipItemsCountsWhatReadItemReads) {
  // Listings of DIR-like lines with a rare byte of every rule dropped in at random places, so
  // that they fall on both sides of the 64-byte blocks and of the reading buffer's end.
  const std::string rare[] = {"\"", "\n", "\r", ",", "\0"s, "\t", "\r\n", "  ", "\"\r\n"};
  // The fixed seed gives the same files on every run, so the round number in a failure message is
  // enough to find the bytes again.
  std::mt19937 random(34);
  for (int round = 0; round < 60; ++round) {
    std::string bytes;
    const std::size_t length = random() % 300000;
    while (bytes.size() < length) {
      bytes += round % 3 == 0 ? "F0001    TXT     12   6-14-93   9:12a\r\n"
                              : std::string(random() % 120, 'x') + "\r\n";
      // About one line in 40 brings a rare string. The line just added makes the size at least 2,
      // so the remainder is never taken by zero; the 9 must match the number of entries in rare.
      if (random() % 40 == 0) bytes.insert(random() % bytes.size(), rare[random() % 9]);
    }
    // The + 1 allows a place at the very end and also covers a round whose length came out as 0,
    // where bytes is still empty.
    if (round % 4 == 1) bytes.insert(random() % (bytes.size() + 1), "\032");
    if (round % 5 == 0) {  // an item longer than a text, somewhere
      bytes.insert(random() % (bytes.size() + 1), "\r\n" + std::string(40000, 'y') + "\r\n");
    }
    // After a finished line this is the "spaces at the end" case above: AtEndOfFile promises more,
    // ReadItem raises 62, and SkipItems has to raise it as well.
    if (round % 7 == 0) bytes += "   ";  // nothing after the spaces
    test::WriteFile(folder_ / "TEMP", bytes);
    EXPECT_EQ(CountBySkipping(), CountByItems()) << "round " << round;
  }
  for (const std::string& bytes : {""s, "\n"s, ","s, "A"s, "\r\n\r\n"s, "\032"s, " "s}) {
    test::WriteFile(folder_ / "TEMP", bytes);
    EXPECT_EQ(CountBySkipping(), CountByItems()) << bytes;
  }
}

TEST_F(FilesTest, TheListingTableKeepsTheFirstItemsAndCountsTheRestUpToTheIntegerLimit) {
  std::string bytes;
  for (int i = 0; i < 40000; ++i) bytes += "F" + std::to_string(i) + "  ,TXT\r\n";
  test::WriteFile(folder_ / "TEMP", bytes);
  for (const bool watched : {false, true}) {
    TextTable table = CreateTextTable(0, 200);
    int seen = 0;
    // The overload with a callback passes on each item read, including those that no longer fit
    // the table or the count.
    const int count = watched ? ReadListingFile("TEMP", table, [&](const Text&) { ++seen; })
                              : ReadListingFile("TEMP", table);
    // The 40000 lines hold 80000 items, but the returned count stops at 32767.
    EXPECT_EQ(count, 32767);
    EXPECT_EQ(seen, watched ? 80000 : 0);
    EXPECT_EQ(table[0], Text("F0"));
    EXPECT_EQ(table[1], Text("TXT"));
    EXPECT_EQ(table[200], Text("F100"));
  }
}

TEST_F(FilesTest, AtEndOfFileIsExactlyMinusOneOrZero) {
  test::WriteFile(folder_ / "TEMP", "A\r\n");
  OpenForInput("TEMP", 1);
  EXPECT_EQ(AtEndOfFile(1), 0);
  EXPECT_EQ(AtEndOfFile(1), 0);  // the character it looked at is still there
  Text item;
  ReadItem(1, item);
  EXPECT_EQ(item, Text("A"));
  EXPECT_EQ(AtEndOfFile(1), -1);
  // The failed read leaves the variable alone, as the check after it shows: the item is still "A".
  EXPECT_EQ(test::ErrorFrom([&] { ReadItem(1, item); }), 62);
  EXPECT_EQ(item, Text("A"));
}

TEST_F(FilesTest, AnItemLongerThanATextRaisesIllegalFunctionCall) {
  const std::string longest(Text::kMaxLength, 'A');
  // The length is that of the item afterwards: 0 where an error left it empty, 2 where only the
  // quoted AB counts and the long rest does not. Trailing spaces do not count towards the limit
  // either.
  const struct {
    const char* what;
    std::string bytes;
    int error;
    std::size_t length;
  } cases[] = {
      {"longest unquoted", longest + "\r\n", 0, Text::kMaxLength},
      {"longest with trailing spaces", longest + std::string(40000, ' ') + "\r\n", 0,
       Text::kMaxLength},
      {"one byte more", longest + "A\r\n", 5, 0},
      {"quoted, one byte more", "\"" + longest + "A\"\r\n", 5, 0},
      {"a short quote before a long rest", "\"AB\"" + std::string(100000, 'x') + "\r\n", 0, 2},
      {"a megabyte line", std::string(1 << 20, 'x') + "\r\n", 5, 0},
  };
  for (const auto& c : cases) {
    test::WriteFile(folder_ / "TEMP", c.bytes);
    OpenForInput("TEMP", 1);
    Text item;
    EXPECT_EQ(test::ErrorFrom([&] { ReadItem(1, item); }), c.error) << c.what;
    EXPECT_EQ(item.size(), c.length) << c.what;
    CloseAllFiles();
  }
}

TEST_F(FilesTest, OpenForInputRefusals) {
  test::WriteFile(folder_ / "FILE", "A\r\n");
  // A bad name or number gives 52. A name whose folder exists but which is missing itself gives
  // 53, while a folder part that is missing or is no folder gives 76. Numbers run from 1 to 255.
  const struct {
    const char* what;
    std::string name;
    int file_number;
    int error;
  } cases[] = {
      {"empty name", "", 1, 52},
      {"file number 0", "FILE", 0, 52},
      {"file number 256", "FILE", 256, 52},
      {"zero byte in the name", "FILE\0X"s, 1, 52},
      {"missing file", "TEMP", 1, 53},
      {"missing folder", "NODIR/TEMP", 1, 76},
      {"a file as folder", "FILE/TEMP", 1, 76},
      {"file number 255", "FILE", 255, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(test::ErrorFrom([&] { OpenForInput(Text(c.name), c.file_number); }), c.error)
        << c.what;
    CloseAllFiles();
  }
  OpenForInput("FILE", 1);
  // The number is still taken by the open above, hence 55; number 2 was not opened, hence 52.
  // After CloseAllFiles number 1 counts as not open and can be used again.
  EXPECT_EQ(test::ErrorFrom([] { OpenForInput("FILE", 1); }), 55);
  EXPECT_EQ(test::ErrorFrom([] { AtEndOfFile(2); }), 52);
  Text item;
  EXPECT_EQ(test::ErrorFrom([&] { ReadItem(2, item); }), 52);
  CloseAllFiles();
  EXPECT_EQ(test::ErrorFrom([] { AtEndOfFile(1); }), 52);
  EXPECT_EQ(test::ErrorFrom([] { OpenForInput("FILE", 1); }), 0);
}

TEST_F(FilesTest, AReadRefusedByTheSystemRaisesItsError) {
  // A real EIO from a read: the first page of this process's memory is never mapped.
  OpenForInput("/proc/self/mem", 1);
  // The system lists /proc/self/mem as a regular file, so the open goes through and the error only
  // appears once the end is asked for.
  EXPECT_EQ(test::ErrorFrom([] { AtEndOfFile(1); }), 57);
}

TEST_F(FilesTest, ATempThatIsNoRegularFileIsRefusedAtOnce) {
  const std::filesystem::path temp = folder_ / "TEMP";
  // A FIFO with a writer that never writes would wait for ever; a FIFO without any writer would
  // block the open itself; /dev/zero and /dev/full never end; a socket and a folder have no lines.
  const process::OwnedFd fifo_reader([&] {
    mkfifo((folder_ / "FIFO").c_str(), 0600);
    // The reading end has to come first: a nonblocking open for reading succeeds without a writer,
    // but one for writing fails while nobody reads.
    return open((folder_ / "FIFO").c_str(), O_RDONLY | O_NONBLOCK);
  }());
  // Held until the test ends, so that the FIFO keeps a writer and a read of it would wait instead
  // of finding the end.
  const process::OwnedFd fifo_writer(open((folder_ / "FIFO").c_str(), O_WRONLY | O_NONBLOCK));
  ASSERT_TRUE(fifo_writer.valid());
  const auto make_socket = [&] {
    // Closing the descriptor on return does not remove the socket's name, so TEMP is still there
    // for the open.
    const process::OwnedFd fd(socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and one byte is held back, so the path stays terminated even if it
    // had to be cut.
    std::strncpy(address.sun_path, temp.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  };
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", temp); }},
      {"a link to /dev/full", [&] { std::filesystem::create_symlink("/dev/full", temp); }},
      {"a FIFO with a silent writer",
       [&] { std::filesystem::create_symlink(folder_ / "FIFO", temp); }},
      {"a FIFO without a writer", [&] { mkfifo(temp.c_str(), 0600); }},
      {"a socket", make_socket},
      {"a folder", [&] { std::filesystem::create_directory(temp); }},
  };
  for (const auto& c : cases) {
    // Removes what the previous case made; a link goes without its target, and in the first round
    // there is nothing to remove, which is no error.
    std::filesystem::remove(temp);
    c.make();
    EXPECT_EQ(test::ErrorFrom([] { OpenForInput("TEMP", 1); }), 75) << c.what;
    CloseAllFiles();
  }
}

TEST_F(FilesTest, AFileLeasedByAnotherProgramIsRefusedAtOnce) {
  test::WriteFile(folder_ / "TEMP", "A\r\n");
  const process::OwnedFd held(open((folder_ / "TEMP").c_str(), O_RDONLY));
  const int holder = held.get();
  ASSERT_GE(holder, 0);
  // The lease break would be signalled to this process; its default action ends a process.
  struct sigaction ignore = {};
  struct sigaction previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGIO, &ignore, &previous);
  // Another open conflicts with a write lease: a blocking one would wait for the holder to give it
  // up, a nonblocking one fails at once.
  if (fcntl(holder, F_SETLEASE, F_WRLCK) != 0) {
    // GTEST_SKIP returns from the test, so the old SIGIO action has to be back before it.
    sigaction(SIGIO, &previous, nullptr);
    GTEST_SKIP() << "no leases on this file system: " << std::strerror(errno);
  }
  EXPECT_EQ(test::ErrorFrom([] { OpenForInput("TEMP", 1); }), 70);
  // The lease goes before the old SIGIO action returns, so no lease signal can meet the default
  // action.
  fcntl(holder, F_SETLEASE, F_UNLCK);
  sigaction(SIGIO, &previous, nullptr);
}

TEST_F(FilesTest, AnUnreadableFileIsAnAccessError) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  test::WriteFile(folder_ / "TEMP", "A\r\n");
  // Without any permission bits even the file's owner is refused.
  std::filesystem::permissions(folder_ / "TEMP", std::filesystem::perms::none);
  EXPECT_EQ(test::ErrorFrom([] { OpenForInput("TEMP", 1); }), 75);
}

TEST_F(FilesTest, CloseAllFilesClosesThePrinterToo) {
  test::RecordingPrinter printer;
  ResetPrinterForTest();
  AttachPrinter(printer);
  PrinterWrite("A", kNoLineEnd);
  FlushPrinter();
  CloseAllFiles();
  PrinterWrite("B", kNoLineEnd);
  FlushPrinter();
  // The second open is the proof: had CloseAllFiles left the printer open, the write of B would
  // have gone through the first one.
  EXPECT_EQ(printer.opens, 2);
  CloseAllFiles();
  // The recording printer is a local of this test, so the printer state is reset before it goes
  // out of scope.
  ResetPrinterForTest();
}

TEST_F(FilesTest, TextTables) {
  // Both bounds are included, so 0 to 200 makes 201 entries, and an index counts from the lower
  // bound, as the table from -3 to -3 with its single entry shows. An upper bound below the lower
  // one raises 9, like an index outside the table.
  TextTable table = CreateTextTable(0, 200);
  ASSERT_EQ(table.entries.size(), 201u);
  EXPECT_TRUE(table[200].empty());
  table[5] = "X";
  EXPECT_EQ(table.entries[5], Text("X"));
  EXPECT_EQ(test::ErrorFrom([&] { table[201]; }), 9);
  EXPECT_EQ(test::ErrorFrom([&] { table[-1]; }), 9);
  DiscardTextTable(table);
  EXPECT_TRUE(table.entries.empty());

  TextTable shifted = CreateTextTable(-3, -3);
  EXPECT_EQ(shifted.entries.size(), 1u);
  EXPECT_EQ(test::ErrorFrom([&] { shifted[-3] = "Y"; }), 0);
  EXPECT_EQ(test::ErrorFrom([] { CreateTextTable(5, 4); }), 9);
}

TEST_F(FilesTest, SystemDateIsMonthDayAndFourDigitYear) {
  const struct {
    CalendarDate date;
    const char* text;
  } cases[] = {
      {{2000, 1, 1}, "01-01-2000"},   {{1999, 12, 31}, "12-31-1999"}, {{2024, 3, 7}, "03-07-2024"},
      {{2099, 12, 31}, "12-31-2099"}, {{2100, 1, 1}, "01-01-2100"},   {{2345, 11, 5}, "11-05-2345"},
  };
  for (const auto& c : cases) {
    const FixedClock clock(c.date);
    AttachClock(&clock);
    EXPECT_EQ(SystemDate(), Text(c.text));
    // The clock lives for one round only, so it is detached before it is destroyed.
    AttachClock(nullptr);
  }
}

std::string LocalDateNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Ten characters for a date with a four-digit year, and the terminating zero, fit into 16.
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

TEST_F(FilesTest, SystemDateComesFromTheLocalClock) {
  const std::string before = LocalDateNow();
  const std::string date(SystemDate().bytes());
  const std::string after = LocalDateNow();
  // If midnight passes between the calls, before and after differ and the date may match either of
  // them.
  EXPECT_TRUE(date == before || date == after) << date;
}

// An overload without arguments of the name used for listing tables above, so that it can serve as
// the entry of a run. When the open raises an error, the loop and the close are not reached.
void ReadListingFile() {
  OpenForInput("TEMP", 1);
  Text item;
  while (AtEndOfFile(1) == 0) ReadItem(1, item);
  CloseAllFiles();
}

TEST_F(FilesTest, AMissingTempEndsTheRunWithTheFileNotFoundReport) {
  NoteRedirection(true, true);
  test::CapturedStdout captured;
  const int status = RunProgram(ReadListingFile);
  const std::string out = captured.Take();
  const std::string report = "\r\nFile not found in line 0 of module QUORVENT at address ";
  // The 11 bytes after the fixed text are 9 of address, with the colon at index 4, and the final
  // CR LF.
  ASSERT_EQ(out.size(), report.size() + 11) << out;
  EXPECT_EQ(out.substr(0, report.size()), report);
  const std::string location = out.substr(report.size(), 9);
  for (std::size_t i = 0; i < location.size(); ++i) {
    EXPECT_TRUE(i == 4 ? location[i] == ':'
                       : std::isxdigit(location[i]) && !std::islower(location[i]))
        << location;
  }
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
  EXPECT_EQ(status, kExitFailed);
  EXPECT_EQ(keyboard_.discards, 0);  // redirected: no key wait
  test::WriteFile(folder_ / "FILE", "A\r\n");
  EXPECT_EQ(test::ErrorFrom([] { OpenForInput("FILE", 1); }), 0);  // the end closed it
}

}  // namespace
}  // namespace quorvent
