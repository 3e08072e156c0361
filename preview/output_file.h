#pragma once
// Where a drawing goes: standard output, or a file that is replaced only once the drawing is
// complete, so that a failed or refused job leaves the previous file as it was.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace quorvent::preview {

class OutputFile {
 public:
  /// `path` "-" is standard output.
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Writes bytes, opening the output on first use; false with errno set on failure.
  bool Write(const unsigned char* data, std::size_t size);
  /// Completes the output: a file takes its name only now. Gives what went wrong.
  std::optional<std::string> Commit();

  /// The output's name for messages: the path, or "standard output".
  std::string name() const;

 private:
  bool Open();
  void Abandon();

  std::string path_;
  std::string temporary_;  // the file written, renamed to path_ by Commit; empty when direct
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace quorvent::preview
