// The output written under a temporary name and renamed when complete, standard output, or a
// print command's standard input.
//
// A drawing for a print command is spooled in memory and the command started only with all of
// it: whatever ends this program, the command never sees the end of an incomplete drawing. It
// runs in a process group of its own, so that the end of the run ends all of it (`filter | lp`
// included) and not just the shell.
#include "sheets/output_file.h"

#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "process/child.h"
#include "process/owned_fd.h"
#include "sheets/partial_files.h"

namespace quorvent::sheets {
OutputFile::OutputFile(std::string path, std::optional<std::string> command)
    : path_(std::move(path)), command_(std::move(command)) {}

OutputFile::~OutputFile() { Abandon(); }

std::string OutputFile::name() const {
  if (command_) return "the print command '" + *command_ + "'";
  return path_ == "-" ? "standard output" : path_;
}

// The drawing's spool, for the command that gets it once it is complete.
bool OutputFile::StartCommand() {
  process::OwnedFd spool(memfd_create("print-drawing", MFD_CLOEXEC));
  if (!spool.valid()) return false;
  if ((file_ = fdopen(spool.get(), "w+b")) == nullptr) {
    const int error = errno;
    spool.Reset();
    errno = error;
    return false;
  }
  spool.Release();  // the stream has it now
  spooled_ = true;
  return true;
}

// The end of the drawing: the command gets all of it and must end with status 0.
std::optional<std::string> OutputFile::EndCommand() {
  std::FILE* file = file_;
  file_ = nullptr;
  spooled_ = false;
  const bool flushed = std::fflush(file) == 0 && lseek(fileno(file), 0, SEEK_SET) == 0;
  int error = errno;
  int status = 0;
  if (flushed) {
    process::StartOptions options;
    options.input = fileno(file);
    // All of `filter | lp` ends with the preview, even one that is killed.
    options.guard_group = true;
    options.output = process::kInherited;
    options.error = process::kInherited;
    process::Child command;
    error = process::Start("/bin/sh", {"sh", "-c", *command_}, options, command);
    if (error == 0) status = command.Reap();
  }
  std::fclose(file);
  if (!flushed || error != 0) return std::strerror(error);
  if (WIFSIGNALED(status)) return "it was ended by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return "it ended with status " + std::to_string(WEXITSTATUS(status));
  return std::nullopt;
}

bool OutputFile::Open() {
  if (command_) return StartCommand();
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
  process::OwnedFd fd(CreatePartialFile(path_, temporary_));
  if (!fd.valid()) {
    temporary_.clear();
    return false;
  }
  if ((file_ = fdopen(fd.get(), "wb")) == nullptr) {
    const int error = errno;
    fd.Reset();
    RemovePartial(temporary_);
    temporary_.clear();
    errno = error;
    return false;
  }
  fd.Release();  // the stream has it now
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
  if (spooled_) return EndCommand();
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
    const std::string written = temporary_;
    temporary_.clear();
    if (auto failed = CompletePartial(written, path_)) return failed;
  }
  return std::nullopt;
}

void OutputFile::Abandon() {
  // An unfinished drawing's spool goes unseen: no command has been started for it.
  if (file_ != nullptr && file_ != stdout) std::fclose(file_);
  file_ = nullptr;
  spooled_ = false;
  if (!temporary_.empty()) RemovePartial(temporary_);
  temporary_.clear();
}

}  // namespace quorvent::sheets
