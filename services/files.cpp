#include "services/files.h"

#include "services/printer.h"

namespace quorvent {

void CloseAllFiles() { PrinterClose(); }

}  // namespace quorvent
