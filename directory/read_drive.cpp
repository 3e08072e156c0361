#include "directory/read_drive.h"

namespace quorvent {

void ReadDriveA() {}
void ReadDriveB() {}

}  // namespace quorvent
