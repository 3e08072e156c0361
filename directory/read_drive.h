#pragma once
// Keys 1 and 2: the directory listing of the diskette in drive A or B.

namespace quorvent {

void ReadDriveA();
void ReadDriveB();

}  // namespace quorvent
