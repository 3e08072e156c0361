// The conventions every program's command line keeps, one table per program: --help and
// --version on standard output with status 0; a full disk told with status 1; a closed pipe
// quiet; an unknown option named, status 2; "--" before an operand that starts with "-"; a value
// given as --name=VALUE.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process/owned_fd.h"

extern char** environ;

namespace {

/// Where the program's standard output goes.
enum class Out { kFile, kFull, kClosedPipe };

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadBack(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Runs `program` with `arguments` in `folder`: standard input /dev/null, standard output as
/// `out` says, standard error into a file.
Ran RunIn(const std::filesystem::path& folder, const std::string& program,
          const std::vector<std::string>& arguments, Out out) {
  const std::filesystem::path out_file = folder / "out", err_file = folder / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  process::OwnedFd writer;
  if (out == Out::kClosedPipe) {
    int pipe_ends[2] = {-1, -1};
    EXPECT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    process::CloseUnowned(pipe_ends[0]);  // no reader at all: every write is EPIPE
    writer.Reset(pipe_ends[1]);
    posix_spawn_file_actions_adddup2(&actions, writer.get(), 1);
  } else {
    const std::string path = out == Out::kFull ? "/dev/full" : out_file.string();
    posix_spawn_file_actions_addopen(&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  Ran ran;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  writer.Reset();
  if (out == Out::kFile) ran.out = ReadBack(out_file);
  ran.err = ReadBack(err_file);
  return ran;
}

/// One row: the arguments, where the output goes, and what is expected. `out` and `err` are parts
/// of what was written; empty: nothing at all.
struct Row {
  std::vector<std::string> arguments;
  Out to;
  int status;
  std::string out;
  std::string err;
};

/// The rows every program passes alike, for the program called `name` whose help holds `usage`.
std::vector<Row> CommonRows(const std::string& name, const std::string& usage) {
  const std::string full = name + ": cannot write to standard output: No space left on device\n";
  return {
      {{"--help"}, Out::kFile, 0, usage, ""},
      {{"--version"}, Out::kFile, 0, name + " " QUORVENT_VERSION "\n", ""},
      {{"--help"}, Out::kFull, 1, "", full},
      {{"--version"}, Out::kFull, 1, "", full},
      {{"--help"}, Out::kClosedPipe, 0, "", ""},
      {{"--version"}, Out::kClosedPipe, 0, "", ""},
  };
}

class Conventions : public testing::Test {
 protected:
  Conventions()
      : folder_(std::filesystem::temp_directory_path() / ("cli-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(folder_);
    // The catalogue's default, so that no run reads or makes the user's own.
    setenv("QUORVENT_CATALOGUE", (folder_ / "c.sqlite").c_str(), 1);
  }
  ~Conventions() override {
    unsetenv("QUORVENT_CATALOGUE");
    std::filesystem::remove_all(folder_);
  }

  void Check(const std::string& program, const std::string& name, const std::string& usage,
             const std::vector<Row>& rows) {
    std::vector<Row> all = CommonRows(name, usage);
    all.insert(all.end(), rows.begin(), rows.end());
    for (const Row& row : all) {
      const Ran ran = RunIn(folder_, program, row.arguments, row.to);
      std::string what = name;
      for (const std::string& argument : row.arguments) what += " " + argument;
      what += row.to == Out::kFull         ? " >/dev/full"
              : row.to == Out::kClosedPipe ? " | (closed)"
                                           : "";
      EXPECT_EQ(ran.status, row.status) << what << "\n" << ran.err;
      for (const auto& [got, part] : {std::pair{ran.out, row.out}, std::pair{ran.err, row.err}}) {
        if (!part.empty()) {
          EXPECT_NE(got.find(part), std::string::npos) << what << ": " << got;
        } else {
          EXPECT_EQ(got, "") << what;
        }
      }
    }
  }

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

TEST_F(Conventions, Quorvent) {
  // It takes no operand and no value: "--" and a value are refused like any other argument.
  Check(QUORVENT_BINARY, "quorvent", "Keys at the menu:",
        {
            {{"--bogus"}, Out::kFile, 2, "", "quorvent: unexpected argument '--bogus'\n"},
            {{"-h", "-h"}, Out::kFile, 2, "", "unexpected argument '-h'"},
            {{"--", "--help"}, Out::kFile, 2, "", "unexpected argument '--'"},
            {{"--help=yes"}, Out::kFile, 2, "", "unexpected argument '--help=yes'"},
        });
}

TEST_F(Conventions, QuorventCommand) {
  Check(QUORVENT_COMMAND_BINARY, "quorvent-command", "Usage: quorvent-command /C LINE",
        {
            {{"--bogus"}, Out::kFile, 2, "", "quorvent-command: unexpected argument '--bogus'\n"},
            // After "--" the words are the command line, whatever they start with.
            {{"--", "/C", "SORT"}, Out::kFile, 0, "", ""},
            {{"--", "--help"}, Out::kFile, 2, "", "unexpected argument '--help'"},
            // Everything after /C is the line, options included: SORT is given --help.
            {{"/C", "SORT", "--help"}, Out::kFile, 1, "", "Invalid parameter - --help"},
            {{"--version=2"}, Out::kFile, 2, "", "unexpected argument '--version=2'"},
        });
}

TEST_F(Conventions, QuorventPreview) {
  Check(QUORVENT_PREVIEW_BINARY, "quorvent-preview", "usage: quorvent-preview",
        {
            {{"--bogus"}, Out::kFile, 2, "", "quorvent-preview: unknown option: --bogus\n"},
            {{"--", "-x.prn"},
             Out::kFile,
             1,
             "",
             "quorvent-preview: cannot read -x.prn: No such file or directory"},
            {{"--output=label.bmp"},
             Out::kFile,
             2,
             "",
             "the output name must end in .png or .pdf: label.bmp"},
            {{"--output"}, Out::kFile, 2, "", "option needs a value: --output"},
        });
}

TEST_F(Conventions, QuorventCatalogue) {
  const std::string missing = (folder() / "c.sqlite").string() + ": there is no catalogue yet";
  const std::string given = (folder() / "given.sqlite").string() + ": there is no catalogue yet";
  Check(QUORVENT_CATALOGUE_BINARY, "quorvent-catalogue", "Usage: quorvent-catalogue",
        {
            {{"--bogus"}, Out::kFile, 2, "", "quorvent-catalogue: unknown option '--bogus'\n"},
            {{"find", "--bogus"}, Out::kFile, 2, "", "unknown option '--bogus'\n"},
            {{"find", "--help"}, Out::kFull, 1, "", "cannot write to standard output"},
            // After "--" a word is a pattern: the default catalogue is read, not one named x.
            {{"find", "--", "--catalogue=x"}, Out::kFile, 1, "", missing},
            {{"--catalogue=" + (folder() / "given.sqlite").string(), "find", "x"},
             Out::kFile,
             1,
             "",
             given},
            {{"find", "--disk"}, Out::kFile, 2, "", "option --disk needs a value"},
        });
}

}  // namespace
