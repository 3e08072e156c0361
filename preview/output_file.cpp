// The output written under a temporary name and renamed when complete, or standard output.
#include "preview/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace quorvent::preview {

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() { Abandon(); }

std::string OutputFile::name() const { return path_ == "-" ? "standard output" : path_; }

bool OutputFile::Open() {
  if (path_ == "-") {
    file_ = stdout;
    return true;
  }
  // A device, a pipe or a link is written in place; only a plain file is replaced whole.
  struct stat existing;
  if (lstat(path_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    file_ = std::fopen(path_.c_str(), "wb");
    return file_ != nullptr;
  }
  std::vector<char> name(path_.begin(), path_.end());
  const std::string tail = ".XXXXXX";
  name.insert(name.end(), tail.begin(), tail.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  temporary_ = name.data();
  // mkstemp makes the file private; the finished file gets the usual mode.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0 || (file_ = fdopen(fd, "wb")) == nullptr) {
    const int error = errno;
    close(fd);
    unlink(temporary_.c_str());
    temporary_.clear();
    errno = error;
    return false;
  }
  return true;
}

bool OutputFile::Write(const unsigned char* data, std::size_t size) {
  if (failed_) {
    errno = error_;
    return false;
  }
  if ((file_ == nullptr && !Open()) || std::fwrite(data, 1, size, file_) != size) {
    failed_ = true;
    error_ = errno;
    return false;
  }
  return true;
}

std::optional<std::string> OutputFile::Commit() {
  if (failed_) return std::strerror(error_);
  if (file_ == nullptr) return std::nullopt;
  std::FILE* file = file_;
  file_ = nullptr;
  const bool flushed = std::fflush(file) == 0;
  int error = errno;
  const bool closed = file == stdout || std::fclose(file) == 0;
  if (flushed && !closed) error = errno;
  if (!flushed || !closed) {
    Abandon();
    return std::strerror(error);
  }
  if (!temporary_.empty()) {
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
      error = errno;
      Abandon();
      return std::strerror(error);
    }
    temporary_.clear();
  }
  return std::nullopt;
}

void OutputFile::Abandon() {
  if (file_ != nullptr && file_ != stdout) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace quorvent::preview
