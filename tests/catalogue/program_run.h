#pragma once
// Running quorvent-catalogue and the tools that make its images as a user would, in a scratch
// folder, for the catalogue's tests.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "drives/temp_folder.h"

namespace catalogue::testing {

using Scratch = drives::testing::TempFolder;

/// How a command ended and what it wrote.
struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

/// Runs `command` with sh in `folder`, with QUORVENT_CATALOGUE set to `catalogue`; its output
/// goes through out.txt and err.txt there.
inline Ran RunIn(const Scratch& folder, const std::string& catalogue, const std::string& command) {
  const std::string line = "cd '" + folder.path() + "' && export QUORVENT_CATALOGUE='" + catalogue +
                           "' && { " + command + "; } >out.txt 2>err.txt";
  const int raw = std::system(line.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(folder / "out.txt"),
          Slurp(folder / "err.txt")};
}

/// A test that runs commands in a scratch folder of its own, with its catalogue there.
class InScratch : public ::testing::Test {
 protected:
  /// Runs `command` with sh in the scratch folder.
  Ran Sh(const std::string& command) { return RunIn(scratch_, Catalogue(), command); }
  std::string Catalogue() const { return scratch_ / "c.sqlite"; }

  Scratch scratch_;
};

/// A test that runs the program and the tools that make its images (mkfs.fat, mtools) in a
/// scratch folder of its own, with its catalogue there.
class WithImageTools : public ::testing::Test {
 protected:
  /// Runs `command` with sh in the scratch folder, the system folders of mkfs.fat on its path.
  Ran Sh(const std::string& command) {
    return RunIn(scratch_, scratch_ / "c.sqlite",
                 "export PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1; " + command);
  }
  static std::string Program() { return QUORVENT_CATALOGUE_BINARY; }
  /// Runs the program with `words`.
  Ran Catalogue(const std::string& words) { return Sh(Program() + " " + words); }

  Scratch scratch_;
};

}  // namespace catalogue::testing
