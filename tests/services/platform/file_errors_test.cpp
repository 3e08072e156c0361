// What Linux says about a file, as the error numbers of the files service.

#include <gtest/gtest.h>

#include <cerrno>

#include "services/platform/file_io.h"

namespace quorvent {
namespace {

// The same errno can give different numbers. ENOENT is 53 when the folder exists and 76 when it is
// missing, while ENOTDIR gives 76 without that flag.
TEST(FileErrorNumber, MapsWhatTheSystemSaid) {
  const struct {
    // The step tells where the call failed. EIO is 57 at open, read and close alike, and a missing
    // medium is 71 at both open and read.
    FileStep step;
    int error;
    bool folder_missing;
    int expected;
  } cases[] = {
      {FileStep::kOpen, ENOENT, false, 53},       {FileStep::kOpen, ENOENT, true, 76},
      {FileStep::kOpen, ENOTDIR, false, 76},      {FileStep::kOpen, EACCES, false, 75},
      {FileStep::kOpen, EPERM, false, 75},        {FileStep::kOpen, EWOULDBLOCK, false, 70},
      {FileStep::kOpen, ETXTBSY, false, 70},      {FileStep::kOpen, EROFS, false, 70},
      {FileStep::kOpen, ENXIO, false, 68},        {FileStep::kOpen, ENOMEDIUM, false, 71},
      {FileStep::kOpen, EMEDIUMTYPE, false, 72},  {FileStep::kOpen, EIO, false, 57},
      {FileStep::kOpen, ENOMEM, false, 7},        {FileStep::kOpen, EMFILE, false, 7},
      {FileStep::kOpen, ENAMETOOLONG, false, 53}, {FileStep::kRead, EIO, false, 57},
      {FileStep::kRead, ENOMEDIUM, false, 71},    {FileStep::kRead, EMEDIUMTYPE, false, 72},
      {FileStep::kRead, EISDIR, false, 75},       {FileStep::kRead, EINVAL, false, 75},
      {FileStep::kRead, EAGAIN, false, 70},       {FileStep::kClose, EIO, false, 57},
  };
  for (const auto& c : cases) {
    // The message names the errno and the step, since the rows have no names and several expect
    // the same number.
    EXPECT_EQ(FileErrorNumber(c.step, c.error, c.folder_missing), c.expected)
        << "errno " << c.error << " at step " << static_cast<int>(c.step);
  }
}

}  // namespace
}  // namespace quorvent
