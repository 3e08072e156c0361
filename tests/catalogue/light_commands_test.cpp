// The commands that only read the catalogue or note one disk (find, show, note) and --help run as
// any small program does: no thread of their own, and an ending signal ends them at once with
// status 128 + the signal, as it ends every command of the program.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/program_run.h"

namespace catalogue {
namespace {

using testing::InScratch;
using testing::Ran;

// Whether process `pid` runs the program and has `path` open (the fork it starts from has the
// test's own connection to it open until the program is started).
bool HasOpen(pid_t pid, const std::filesystem::path& path) {
  std::error_code error;
  const std::string proc = "/proc/" + std::to_string(pid);
  if (std::filesystem::read_symlink(proc + "/exe", error) != QUORVENT_CATALOGUE_BINARY) {
    return false;
  }
  for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", error)) {
    if (std::filesystem::read_symlink(fd.path(), error) == path) return true;
  }
  return false;
}

class LightCommands : public InScratch {};

TEST_F(LightCommands, NoteWaitingForTheCatalogueHasNoThreadAndEndsAtASignal) {
  ASSERT_EQ(Sh("mkdir col && mkfs.fat -C col/a.img 1440 >/dev/null && " +
               std::string(QUORVENT_CATALOGUE_BINARY) + " scan col")
                .status,
            0);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(Catalogue().c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "r", stdin);
    freopen("/dev/null", "w", stderr);
    execl(QUORVENT_CATALOGUE_BINARY, "quorvent-catalogue", "--catalogue", Catalogue().c_str(),
          "note", "1", "--name", "WAITS", nullptr);
    _exit(127);
  }
  // It waits for the write lock once it has the catalogue open.
  for (int waited = 0; waited < 500 && !HasOpen(pid, Catalogue()); ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(HasOpen(pid, Catalogue()));
  std::vector<std::filesystem::path> threads;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    threads.push_back(task.path());
  }
  EXPECT_EQ(threads.size(), 1u);
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_EQ(Sh("sqlite3 c.sqlite 'SELECT count(*) FROM disk'").out, "1\n");
}

// The module, and the hashing, archive, XML and drawing libraries, are loaded only by the commands
// that use them.
TEST_F(LightCommands, FindShowNoteAndTheHelpLoadOnlyWhatTheyUse) {
  const std::string program = QUORVENT_CATALOGUE_BINARY;
  ASSERT_EQ(Sh("mkdir col && mkfs.fat -C col/a.img 1440 >/dev/null && " + program +
               " scan col </dev/null")
                .status,
            0);
  for (const char* command :
       {"find A", "show 1", "show --listing 1", "note 1 --name LIGHT", "--help"}) {
    const Ran ran = Sh("LD_DEBUG=libs " + program + " " + command + " </dev/null >/dev/null");
    for (const char* library :
         {"quorvent-catalogue-commands.so", "libcrypto", "libarchive", "libxml2", "libcairo"}) {
      EXPECT_EQ(ran.err.find(library), std::string::npos) << command << " loads " << library;
    }
  }
  // A scan loads its own module, with the hashing and archive libraries but without the drawing;
  // the other commands load the module of every command.
  const Ran scan = Sh("LD_DEBUG=libs " + program + " scan col </dev/null >/dev/null");
  EXPECT_NE(scan.err.find("quorvent-catalogue-scan.so"), std::string::npos);
  EXPECT_NE(scan.err.find("libcrypto"), std::string::npos);
  for (const char* library : {"quorvent-catalogue-commands.so", "libcairo"}) {
    EXPECT_EQ(scan.err.find(library), std::string::npos) << "scan loads " << library;
  }
  const Ran dupes = Sh("LD_DEBUG=libs " + program + " dupes </dev/null >/dev/null");
  EXPECT_NE(dupes.err.find("quorvent-catalogue-commands.so"), std::string::npos);
}

}  // namespace
}  // namespace catalogue
