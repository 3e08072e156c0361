#include "services/printer.h"

namespace quorvent {

void AttachPrinter(PrinterDeviceFactory&) {}
int PrinterWidth() { return 80; }
int PrinterColumn() { return 0; }
void SetPrinterWidth(int) {}
void PrinterWrite(const Text&, LineEnd) {}
void PrinterSpaces(int) {}
void FlushPrinter() {}
void PrinterClose() {}
void ResetPrinterForTest() {}

}  // namespace quorvent
