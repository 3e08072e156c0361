/*
 * Gives a test a directory of its own and fills it with entries of chosen size and time. File and
 * Folder create the entry first and then go through Stamp, because Stamp sets times on something
 * that must already exist.
 */
#pragma once
// A temporary folder for one test, removed with everything in it when the test ends.

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace drives::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qcmdXXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs the writable buffer of pattern.
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  /// Makes file `name` with `size` bytes, modified at the given local time.
  void File(const std::string& name, std::size_t size, int year = 1993, int month = 6, int day = 14,
            int hour = 9, int minute = 12) const {
    // The unnamed stream closes at the end of this statement, so the bytes are written before
    // Stamp sets the time; a later write would replace it.
    std::ofstream(*this / name, std::ios::binary) << std::string(size, 'x');
    Stamp(name, year, month, day, hour, minute);
  }
  void Folder(const std::string& name, int year = 1993, int month = 6, int day = 14, int hour = 9,
              int minute = 12) const {
    std::filesystem::create_directories(*this / name);
    Stamp(name, year, month, day, hour, minute);
  }
  void Stamp(const std::string& name, int year, int month, int day, int hour, int minute) const {
    std::tm local{};
    // tm counts years from 1900 and months from 0: June 1993 is 93 and 5.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    // A negative value makes mktime work out daylight saving itself, so the hour holds in summer
    // and winter.
    local.tm_isdst = -1;
    timeval times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    utimes((*this / name).c_str(), times);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(*this / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
};

}  // namespace drives::testing
