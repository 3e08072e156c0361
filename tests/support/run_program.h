#pragma once
// Runs a built program as a user's script would: keys piped into standard input, standard
// output and standard error captured, in a working directory of the test's choosing.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quorvent::test {

struct ProgramRun {
  int status = -1;  ///< exit status, or 128 + signal
  std::string out;
  std::string err;
};

struct ProgramOptions {
  std::vector<std::string> arguments;      ///< after the program's path
  std::string input;                       ///< standard input, then its end
  std::filesystem::path directory;         ///< working directory; empty: the test's own
  std::map<std::string, std::string> set;  ///< environment entries to set
  std::vector<std::string> unset;          ///< environment entries to remove
};

ProgramRun RunBinary(const std::string& path, const ProgramOptions& options);

/// A fresh empty directory under the system's temporary folder, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace quorvent::test
