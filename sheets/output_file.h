#pragma once
// Where a drawing goes: standard output, a file that is replaced only once the drawing is
// complete, so that a failed or refused job leaves the previous file as it was, or a print
// command that is started only once there is something to print.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace quorvent::sheets {

class OutputFile {
 public:
  /// `path` "-" is standard output. With a `command`, the drawing goes to /bin/sh -c COMMAND on
  /// its standard input instead, and `path` is not used.
  explicit OutputFile(std::string path, std::optional<std::string> command = std::nullopt);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Writes bytes, opening the output on first use; false with errno set on failure.
  bool Write(const unsigned char* data, std::size_t size);
  /// Completes the output: a file takes its name only now; a print command must then end with
  /// status 0. Gives what went wrong.
  std::optional<std::string> Commit();

  /// The output's name for messages: the path, "standard output" or the print command.
  std::string name() const;

 private:
  bool Open();
  bool StartCommand();
  std::optional<std::string> EndCommand();
  void Abandon();

  std::string path_;
  std::optional<std::string> command_;
  bool spooled_ = false;  // file_ is the spool of a drawing for the print command
  std::string
      temporary_;  // the partial file written, renamed to path_ by Commit; empty when direct
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace quorvent::sheets
