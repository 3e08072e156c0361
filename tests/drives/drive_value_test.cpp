// Drive settings taken apart and looked at: a format before the path only when it is one, a
// partition after it only when no file has the whole name, and a clear refusal of whatever is no
// folder, image file or block device.

#include "drives/drive_value.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "drives/drive.h"
#include "temp_folder.h"

namespace drives {
namespace {

using testing::TempFolder;

class DriveValues : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.File("disk.img", 512);
    folder_.File("own@1", 512);  // a file whose own name ends in @1
    folder_.File("notatype:x", 512);
    folder_.Folder("col");
    ASSERT_EQ(mkfifo((folder_ / "pipe").c_str(), 0600), 0);
  }
  std::string At(const std::string& name) const { return folder_ / name; }

  TempFolder folder_;
};

TEST_F(DriveValues, AreTakenApartOnlyWhereTheNamesSaySo) {
  const struct {
    std::string value;
    std::string path;
    std::string type;
    int partition;
  } cases[] = {
      {At("disk.img"), At("disk.img"), "", 0},
      {"jv3:" + At("disk.img"), At("disk.img"), "jv3", 0},
      {"raw:" + At("col"), At("col"), "raw", 0},
      // Not a format: the whole value is the path (a Linux name may hold a colon).
      {At("notatype:x"), At("notatype:x"), "", 0},
      {"floppy:" + At("disk.img"), "floppy:" + At("disk.img"), "", 0},
      {"jv3:", "jv3:", "", 0},
      {At("disk.img") + "@1", At("disk.img"), "", 1},
      {At("disk.img") + "@4", At("disk.img"), "", 4},
      // Only 1 to 4, only after a file that is there, never when the whole name is a file.
      {At("disk.img") + "@5", At("disk.img") + "@5", "", 0},
      {At("disk.img") + "@0", At("disk.img") + "@0", "", 0},
      {At("disk.img") + "@12", At("disk.img") + "@12", "", 0},
      {At("gone.img") + "@1", At("gone.img") + "@1", "", 0},
      {At("own@1"), At("own@1"), "", 0},
      {"@1", "@1", "", 0},
  };
  for (const auto& c : cases) {
    const DriveValue parsed = ParseDriveValue(c.value);
    EXPECT_EQ(parsed.path, c.path) << c.value;
    EXPECT_EQ(parsed.type, c.type) << c.value;
    EXPECT_EQ(parsed.partition, c.partition) << c.value;
  }
}

TEST_F(DriveValues, NameAFolderAnImageOrADeviceElseTheyAreNotReady) {
  const struct {
    std::string value;
    const char* refused;  // what follows the value in the reason; nullptr: it is looked at
    ValueTarget target;
  } cases[] = {
      {At("col"), nullptr, ValueTarget::kFolder},
      {At("disk.img"), nullptr, ValueTarget::kImage},
      {"jv3:" + At("disk.img"), nullptr, ValueTarget::kImage},
      {At("disk.img") + "@2", nullptr, ValueTarget::kImage},
      {"raw:" + At("col"), ": is no folder, image file or block device", ValueTarget::kImage},
      {At("col") + "@1", ": is no folder, image file or block device", ValueTarget::kImage},
      {At("pipe"), ": is no folder, image file or block device", ValueTarget::kImage},
      {"/dev/null", ": is no folder, image file or block device", ValueTarget::kImage},
      {At("gone.img"), ": No such file or directory", ValueTarget::kImage},
      {At("disk.img") + "/inner", ": Not a directory", ValueTarget::kImage},
  };
  for (const auto& c : cases) {
    const DriveValue parsed = ParseDriveValue(c.value);
    if (!c.refused) {
      EXPECT_EQ(LookAtValue(c.value, parsed), c.target) << c.value;
      continue;
    }
    try {
      LookAtValue(c.value, parsed);
      ADD_FAILURE() << c.value << " was taken";
    } catch (const DriveError& error) {
      EXPECT_EQ(error.failure(), DriveFailure::kNotReady) << c.value;
      EXPECT_EQ(std::string(error.what()).rfind(c.value + c.refused, 0), 0u)
          << c.value << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace drives
