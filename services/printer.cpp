#include "services/printer.h"

namespace quorvent {

void FlushPrinter() {}
void PrinterClose() {}

}  // namespace quorvent
