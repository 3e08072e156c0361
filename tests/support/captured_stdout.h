#pragma once
// Captures what is written to file descriptor 1 while it lives, for tests of redirected output.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "process/owned_fd.h"

namespace quorvent::test {

// Captures what is written to file descriptor 1 while it lives.
class CapturedStdout {
 public:
  CapturedStdout() : file_(std::tmpfile()), saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    dup2(fileno(file_), STDOUT_FILENO);
  }
  ~CapturedStdout() { Restore(); }
  std::string Take() {
    Restore();
    std::string bytes;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) bytes.push_back(static_cast<char>(c));
    return bytes;
  }

 private:
  void Restore() {
    if (!saved_.valid()) return;
    std::fflush(stdout);
    dup2(saved_.get(), STDOUT_FILENO);
    saved_.Reset();
  }
  std::FILE* file_;
  process::OwnedFd saved_;
};

}  // namespace quorvent::test
