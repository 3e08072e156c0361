// Whole runs of quorvent-command, as the program starts it: one argument "/C LINE", the
// environment, the current directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "drives/temp_folder.h"
#include "drives/written_reason.h"
#include "process/owned_fd.h"

extern char** environ;

namespace command {
namespace {

using drives::testing::TempFolder;
using drives::testing::WrittenReason;

// The status stays -1 when the program could not be started or was ended by a signal, so it cannot
// be mistaken for an exit code.
struct Result {
  int status = -1;
  std::string out, err;
};

/// Starts the interpreter in `cwd` with `env` added to the environment and `stdin_fd` as its
/// standard input; its output and errors go to files in `cwd`'s parent, read back afterwards.
pid_t Start(const std::string& argument, const std::string& cwd,
            const std::vector<std::string>& env, int stdin_fd, int out_fd, int err_fd) {
  // Holds the text that envp points into. It must be complete before the pointers are taken, since
  // a growing vector moves its strings and would leave them dangling.
  std::vector<std::string> strings;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // Drive settings of the shell that runs the tests are left out, so that a drive is set only
    // where a test sets it.
    if (entry.rfind("QUORVENT_DRIVE_", 0) != 0) strings.push_back(entry);
  }
  strings.insert(strings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& s : strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string binary = QUORVENT_COMMAND_BINARY;
  std::string arg = argument;
  char* argv[] = {binary.data(), arg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child, in this order. A descriptor made by dup2 stays open across exec,
  // while the originals opened with close-on-exec do not reach the program. The change of
  // directory leaves the test's own directory alone.
  posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  // posix_spawn returns an error number and not -1, so a failure is turned into the -1 that
  // callers look for.
  if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Reads from offset 0 with pread, because the child shares the file offset and leaves it at the
// end of what it wrote.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  for (off_t at = 0; (n = pread(fd, buffer, sizeof buffer, at)) > 0; at += n)
    text.append(buffer, n);
  return text;
}

// Runs one command line to its end with empty input. Output goes to memory files and not pipes, so
// the child can't block on a full pipe while this process waits for it.
Result RunBinary(const std::string& argument, const std::string& cwd,
                 const std::vector<std::string>& env) {
  const process::OwnedFd input(open("/dev/null", O_RDONLY | O_CLOEXEC)),
      output(memfd_create("out", MFD_CLOEXEC)), errors(memfd_create("err", MFD_CLOEXEC));
  const int in = input.get(), out = output.get(), err = errors.get();
  Result result;
  pid_t pid = Start(argument, cwd, env, in, out, err);
  EXPECT_GT(pid, 0);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  result.out = ReadAll(out);
  result.err = ReadAll(err);
  return result;
}

// Splits at CR LF and drops the separators: "a\r\n\r\nb\r\n" gives "a", "" and "b". The check at
// the end fails if the last line lacks its CR LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

TEST(CommandBinary, ListsTheSampleDisketteIntoTempAsTheProgramExpects) {
  TempFolder cwd;
  std::string sample = std::string(QUORVENT_SOURCE_DIR) + "/samples/diskette";
  Result run = RunBinary("/C DIR A:\\*.*|SORT >TEMP", cwd.path(), {"QUORVENT_DRIVE_A=" + sample});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  std::vector<std::string> lines = Lines(cwd.Read("TEMP"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(sample)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // Five lines that are not files come first: two blank ones, the summary, the directory and the
  // label. They sort ahead of the names because they are empty or begin with spaces.
  ASSERT_EQ(lines.size(), 5 + names.size());
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "");
  // The count is right-aligned in nine columns: 12 files would give seven spaces and "12". With
  // the eight characters of " File(s)" that makes the 17 compared.
  EXPECT_EQ(lines[2].substr(0, 17), std::string(9 - std::to_string(names.size()).size(), ' ') +
                                        std::to_string(names.size()) + " File(s)");
  EXPECT_EQ(lines[2].substr(lines[2].size() - 11), " bytes free");
  EXPECT_EQ(lines[3], " Directory of  A:\\");
  EXPECT_EQ(lines[4], " Volume in drive A has no label");
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Relies on each sample name having a dot; README.TXT becomes "README", two spaces of padding,
    // a separating space and "TXT", 12 characters in all.
    std::string name = names[i].substr(0, names[i].find('.'));
    std::string ext = names[i].substr(names[i].find('.') + 1);
    name.resize(8, ' ');
    ext.resize(3, ' ');
    EXPECT_EQ(lines[5 + i].substr(0, 12), name + " " + ext) << i;
    // A row with a date and no time is 31 characters: 12 of name, 9 of size and 10 of date.
    EXPECT_GE(lines[5 + i].size(), 31u) << "no date on " << lines[5 + i];
  }
}

TEST(CommandBinary, ReportsAnUnsetDriveAndBadCommands) {
  TempFolder cwd;
  Result unset = RunBinary("/C DIR A:\\*.*|SORT >TEMP", cwd.path(), {});
  EXPECT_EQ(unset.status, 1);
  // No terminal: no question. The reason fills its row up to the menu panel, so that on the
  // screen no older text stays after it.
  EXPECT_EQ(unset.err, "Not ready reading drive A\r\nQUORVENT_DRIVE_A is not set" +
                           std::string(45 - 27, ' ') + "\r\n");
  // The redirection still makes its file when DIR fails, so the reader of TEMP finds an empty
  // listing and not an older one.
  EXPECT_EQ(cwd.Read("TEMP"), "");

  Result bad = RunBinary("/C ECHO hello", cwd.path(), {});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "Bad command or file name\r\n");
}

TEST(CommandBinary, APathOrAWordFromOutsideIsShownWithVisibleEscapes) {
  TempFolder cwd;
  // A terminal takes this sequence as an order to set its window title, up to the BEL that ends
  // it.
  const std::string title = "\x1b]0;X\a";
  Result missing =
      RunBinary("/C DIR A:", cwd.path(), {"QUORVENT_DRIVE_A=" + cwd.path() + "/" + title + ".img"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("\\x1B]0;X\\x07.img"), std::string::npos) << missing.err;
  // DOS ends a word at ';': this one is ESC [ 3 1 M (delete 31 lines) and BEL.
  Result typed = RunBinary("/C DIR A: \x1b[31M\a", cwd.path(), {});
  EXPECT_EQ(typed.err, "Too many parameters - \\x1B[31M\\x07\r\n");
  // Neither message may hold a raw ESC or BEL, wherever in the text it stands.
  for (const Result* result : {&missing, &typed}) {
    EXPECT_EQ(result->err.find_first_of("\x1b\a"), std::string::npos) << result->err;
  }
}

TEST(CommandBinary, TempIsNeverWrittenThroughASymbolicLink) {
  TempFolder cwd;
  std::ofstream(cwd / "kept.txt") << "the user's own file\n";
  ASSERT_EQ(symlink("kept.txt", (cwd / "TEMP").c_str()), 0);
  ASSERT_EQ(mkdir((cwd / "real").c_str(), 0755), 0);
  ASSERT_EQ(symlink("real", (cwd / "SUB").c_str()), 0);
  // The first two lines meet the link as the target itself, replacing and appending; the third
  // meets one as a folder on the way to the target.
  for (const char* line :
       {"/C DIR A:|SORT >TEMP", "/C DIR A:|SORT >>TEMP", "/C DIR A: >SUB\\NEW"}) {
    Result written = RunBinary(line, cwd.path(), {"QUORVENT_DRIVE_A=" + cwd.path()});
    EXPECT_EQ(written.status, 1) << line;
    EXPECT_EQ(written.err, "File creation error\r\n") << line;
  }
  EXPECT_EQ(cwd.Read("kept.txt"), "the user's own file\n");
  EXPECT_FALSE(std::filesystem::exists(cwd / "real/NEW"));
  // Read through a link beneath the root, as a redirection always could.
  Result read = RunBinary("/C SORT <TEMP", cwd.path(), {});
  // The file ends its line with LF alone; SORT writes CR LF.
  EXPECT_EQ(read.out, "the user's own file\r\n");
}

// Asking for help or the version succeeds with 0 and writes to standard output; a misuse ends with
// 2 and writes to standard error.
TEST(CommandBinary, ArgumentsOtherThanACommandLine) {
  TempFolder cwd;
  const struct {
    const char* argument;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {"--help", 0, "QUORVENT_DRIVE_A", ""},
      {"-h", 0, "QUORVENT_DRIVE_A", ""},
      {"--version", 0, "quorvent-command " QUORVENT_VERSION "\n", ""},
      {"DIR", 2, "", "Usage: quorvent-command /C LINE"},
      {"--bogus", 2, "", "unexpected argument '--bogus'"},
  };
  for (const auto& c : cases) {
    const Result run = RunBinary(c.argument, cwd.path(), {});
    EXPECT_EQ(run.status, c.status) << c.argument;
    // The expected part, or nothing at all where nothing is expected.
    for (const auto& [got, part] : {std::pair{run.out, c.out}, std::pair{run.err, c.err}}) {
      if (*part) {
        EXPECT_NE(got.find(part), std::string::npos) << c.argument << ": " << got;
      } else {
        EXPECT_EQ(got, "") << c.argument;
      }
    }
  }
}

/// Reads from `fd` until `text` has come, or gives up after 10 s so a fault cannot hang the run.
bool WaitFor(int fd, std::string& seen, const std::string& text) {
  // Looks at what has already come before it waits, and the time limit starts anew for each wait.
  // Bytes read beyond the wanted text stay in `seen`, so a caller can go on appending to it.
  while (seen.find(text) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return false;
    char buffer[256];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, n);
  }
  return true;
}

TEST(CommandBinary, AsksAbortRetryFailOnATerminalAndRetries) {
  TempFolder cwd;
  std::string disk = cwd / "disk";
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  process::OwnedFd master_end(master), slave_end(slave);
  // Errors go through a pipe here, because the question must be read while the program is still
  // running and waiting for its answer.
  int err_pipe[2];
  ASSERT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);
  process::OwnedFd err_reader(err_pipe[0]), err_writer(err_pipe[1]);
  const process::OwnedFd output(memfd_create("out", MFD_CLOEXEC));
  const int out = output.get();
  pid_t pid = Start("/C DIR A:", cwd.path(), {"QUORVENT_DRIVE_A=" + disk}, slave, out, err_pipe[1]);
  ASSERT_GT(pid, 0);
  slave_end.Reset();
  // This process must give up its own write end; otherwise the read at the end of the test would
  // never see the pipe close and would block.
  err_writer.Reset();
  std::string err;
  EXPECT_TRUE(WaitFor(err_pipe[0], err, "Abort, Retry, Fail?")) << err;
  // The diskette goes in, then R: the second read finds it.
  std::filesystem::create_directory(disk);
  std::ofstream(disk + "/DISK.TXT") << "x";
  // One key with no newline after it: the question has to take the key itself and not wait for a
  // line.
  ASSERT_EQ(write(master, "r", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // What is left, up to the end: a pipe whose writer has ended.
  for (char buffer[256]; ssize_t n = read(err_pipe[0], buffer, sizeof buffer);) {
    // A result of 0, the end of the pipe, already ends the loop through its condition; this
    // handles a failed read.
    if (n < 0) break;
    err.append(buffer, n);
  }
  // The key was a small r, but the answer is echoed as a capital.
  EXPECT_EQ(err, "Not ready reading drive A\r\n" +
                     WrittenReason(disk + ": No such file or directory") +
                     "Abort, Retry, Fail?R\r\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(ReadAll(out).find("DISK     TXT        1"), std::string::npos) << ReadAll(out);
}

}  // namespace
}  // namespace command
