#pragma once
// The printer channel: every byte the program prints goes to LPT1 through here. It counts the
// columns of the current printer line, breaks lines at a settable width and turns the device's
// reports into numbered errors. Bytes are handed to the device in blocks: at the end of every
// print statement and before every wait. A print system (CUPS, a print command) gets print jobs:
// one from the first byte to the menu's next key wait.

#include <functional>
#include <memory>
#include <string>

#include "services/platform/printer_device.h"
#include "services/print_list.h"
#include "services/text.h"

namespace quorvent {

/// Where the channel opens its device (at the first byte after a close). The factory belongs to
/// the caller and must outlive the run.
void AttachPrinter(PrinterDeviceFactory& factory);

int PrinterWidth();
int PrinterColumn();
/// 1 to 255 (255: no line breaking and no fit rule); anything else raises 5.
void SetPrinterWidth(int columns);
/// A text item: the fit rule, the bytes, a line end when asked.
void PrinterWrite(const Text& text, LineEnd line_end);
/// A space item: `count` modulo the width spaces; nothing for a negative count.
void PrinterSpaces(int count);
/// Sends `copies` copies of what `compose` prints (none for a count below 1). Copies are composed
/// until one gives the bytes of the one before and leaves the column and width as it found them;
/// every later copy is those bytes again. `compose` must print the same whenever it starts from
/// the same column and width, once its first calls have settled what they settle.
void PrinterCopies(int copies, const std::function<void()>& compose);
/// Ends a print statement: hands every byte produced so far to the device.
void FlushPrinter();
/// Closes the device if it is open; the column and width stay. A print job stays open: only
/// its bytes so far are handed over.
void PrinterClose();
/// Ends the open print job, if any: the menu's key wait and the orderly end call it. Raises the
/// error of a job that the print system did not take. The column and width stay.
void EndPrintJob();
/// Cancels the open print job, if any, on an abnormal end of the run: nothing of it is printed.
void AbandonPrintJob();
/// What the last printer error's report adds on standard error: the destination and where it
/// was set, then what the print system said. Empty before any printer error.
const std::string& PrinterFailureNote();

/// Back to the state of a fresh run. For tests.
void ResetPrinterForTest();

}  // namespace quorvent
