// What a scan killed outright leaves to the next one: its folder in the temporary folder, which
// the next scan sweeps (and never the folder of a scan still running), and an archive read
// half-way, which the next scan reads again to its end.

#include "catalogue/scan/scan_scratch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/program_run.h"
#include "process/owned_fd.h"

namespace catalogue {
namespace {

namespace fs = std::filesystem;

/// The names in `folder` that begin as a scan's folder.
std::vector<std::string> ScanFolders(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("quorvent-scan-", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ScanScratch, OnlyTheFoldersOfScansThatAreGoneAreSwept) {
  testing::Scratch tmp;
  auto make = [&](const std::string& name, bool marked) {
    fs::create_directory(tmp / name);
    std::ofstream(fs::path(tmp / name) / "put-aside") << "x";
    if (marked) std::ofstream(fs::path(tmp / name) / ".locked");
  };
  make("quorvent-scan-gone", true);
  make("quorvent-scan-live", true);
  make("quorvent-scan-young", false);  // its scan is locking it this moment
  make("quorvent-scan-old", false);    // a scan ended before it locked it, long ago
  make("elsewhere", true);
  fs::create_directory_symlink(tmp / "elsewhere", tmp / "quorvent-scan-link");
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
  fs::last_write_time(tmp / "quorvent-scan-old", long_ago);
  // A scan running: it holds its folder's lock.
  process::OwnedFd live(open((tmp / "quorvent-scan-live").c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_EQ(flock(live.get(), LOCK_EX), 0);

  EXPECT_EQ(SweepScanScratch(tmp.path()), 2);
  EXPECT_EQ(ScanFolders(tmp.path()),
            (std::vector<std::string>{"quorvent-scan-link", "quorvent-scan-live",
                                      "quorvent-scan-young"}));
  EXPECT_TRUE(fs::exists(fs::path(tmp / "elsewhere") / "put-aside"));
}

TEST(ScanScratch, AScanKilledOutrightLeavesItsFolderToTheNextScan) {
  testing::Scratch scratch;
  ASSERT_EQ(testing::RunIn(scratch, scratch / "c.sqlite",
                           "mkdir col tmp && mkfs.fat -C col/a0.img 1440 >/dev/null && for i in "
                           "$(seq 1 40); do cp col/a0.img col/a$i.img; printf '%04d' $i | dd "
                           "of=col/a$i.img bs=1 seek=39 conv=notrunc status=none; done")
                .status,
            0);
  int lines[2];
  ASSERT_EQ(pipe(lines), 0);
  pid_t pid = fork();
  if (pid == 0) {
    std::string catalogue = scratch / "c.sqlite", col = scratch / "col", tmp = scratch / "tmp";
    setenv("TMPDIR", tmp.c_str(), 1);
    dup2(lines[1], 2);
    process::CloseUnowned(lines[0]);
    process::CloseUnowned(lines[1]);
    int none = open("/dev/null", O_RDONLY);
    dup2(none, 0);
    execl(QUORVENT_CATALOGUE_BINARY, "quorvent-catalogue", "--catalogue", catalogue.c_str(), "scan",
          "--jobs", "1", col.c_str(), nullptr);
    _exit(127);
  }
  process::CloseUnowned(lines[1]);  // the scan's end
  FILE* progress = fdopen(lines[0], "r");
  char line[4096];
  while (std::fgets(line, sizeof line, progress) && std::string(line).rfind("recorded ", 0) != 0) {
  }
  kill(pid, SIGKILL);
  std::fclose(progress);
  waitpid(pid, nullptr, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the workers follow it
  EXPECT_EQ(ScanFolders(scratch / "tmp").size(), 1u);
  // Whether or not it has anything to read, the next scan sweeps it, and leaves none of its own.
  for (const char* read : {"", "--full "}) {
    testing::Ran again =
        testing::RunIn(scratch, scratch / "c.sqlite",
                       "TMPDIR='" + (scratch / "tmp") + "' " +
                           std::string(QUORVENT_CATALOGUE_BINARY) + " scan " + read + "col/a1.img");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ScanFolders(scratch / "tmp"), std::vector<std::string>{}) << read;
  }
}

TEST(ScanScratch, AnArchiveReadHalfWayIsReadAgainToItsEnd) {
  testing::Scratch scratch;
  ASSERT_EQ(
      testing::RunIn(scratch, scratch / "c.sqlite",
                     "mkdir set && mkfs.fat -C one.img 160 >/dev/null && for i in $(seq 1 "
                     "300); do cp one.img set/m$i.img; printf '%04d' $i | dd of=set/m$i.img "
                     "bs=1 seek=39 conv=notrunc status=none; done && zip -q -1 -r set.zip set")
          .status,
      0);
  const std::string catalogue = scratch / "c.sqlite", archive = scratch / "set.zip";
  pid_t pid = fork();
  if (pid == 0) {
    int none = open("/dev/null", O_RDWR);
    dup2(none, 0);
    dup2(none, 2);
    execl(QUORVENT_CATALOGUE_BINARY, "quorvent-catalogue", "--catalogue", catalogue.c_str(), "scan",
          archive.c_str(), nullptr);
    _exit(127);
  }
  // Killed once a few of its members are kept.
  const std::string count = "sqlite3 '" + catalogue + "' 'SELECT count(*) FROM disk' 2>/dev/null";
  for (int i = 0; i < 1000; ++i) {
    FILE* reading = popen(count.c_str(), "r");
    int kept = 0;
    if (std::fscanf(reading, "%d", &kept) != 1) kept = 0;
    pclose(reading);
    if (kept >= 5) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the workers follow it
  testing::Ran again =
      testing::RunIn(scratch, catalogue, std::string(QUORVENT_CATALOGUE_BINARY) + " scan set.zip");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(testing::RunIn(scratch, catalogue,
                           "sqlite3 c.sqlite 'SELECT count(*), count(DISTINCT mtime_ns) FROM disk'")
                .out,
            "300|1\n");
}

}  // namespace
}  // namespace catalogue
