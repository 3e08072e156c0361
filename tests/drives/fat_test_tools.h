#pragma once
// Floppy images made and checked with Debian's dosfstools and mtools, for the FAT drive's tests.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace drives::testing {

/// Runs `command` with /bin/sh, the system folders on the path (mkfs.fat lives in /usr/sbin) and
/// mtools' geometry check off (it knows only the standard floppy sizes). Gives what it printed,
/// or nothing when it failed.
inline std::optional<std::string> Shell(const std::string& command) {
  std::string line =
      "PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1 "
      "MTOOLS_DATE_STRING=mm-dd-yy " +
      command + " 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return output;
}

/// Whether every tool the image tests use is installed.
inline bool HaveFatTools() {
  return Shell(
             "command -v mkfs.fat && command -v mformat && command -v mcopy && "
             "command -v mattrib && command -v mmd && command -v mlabel && command -v mdel && "
             "command -v mdir")
      .has_value();
}

/// `text` in single quotes for the shell.
inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

/// The free bytes that mdir reports for the root of `image` ("1 454 592 bytes free").
inline std::optional<std::uint64_t> MdirFreeBytes(const std::string& image) {
  std::optional<std::string> listing = Shell("mdir -i " + Quoted(image) + " ::");
  if (!listing) return std::nullopt;
  std::size_t end = listing->find(" bytes free");
  if (end == std::string::npos) return std::nullopt;
  std::size_t start = listing->rfind('\n', end);
  std::string digits;
  for (std::size_t i = start == std::string::npos ? 0 : start + 1; i < end; ++i) {
    if ((*listing)[i] >= '0' && (*listing)[i] <= '9') digits += (*listing)[i];
  }
  if (digits.empty()) return std::nullopt;
  return std::stoull(digits);
}

/// The lines of mdir's listing of every entry of `image`'s root, hidden ones included.
inline std::vector<std::string> MdirLines(const std::string& image) {
  std::vector<std::string> lines;
  std::string text = Shell("mdir -a -i " + Quoted(image) + " ::").value_or("");
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

/// A read-only loop device over an image, detached when the test ends; its path is empty when
/// none can be set up (no loop devices, or not root).
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image) {
    std::optional<std::string> name = Shell("losetup -f --show -r " + Quoted(image));
    if (name && !name->empty() && name->back() == '\n') name->pop_back();
    if (name && name->rfind("/dev/", 0) == 0) path_ = *name;
  }
  ~LoopDevice() {
    if (!path_.empty()) Shell("losetup -d " + Quoted(path_));
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace drives::testing
