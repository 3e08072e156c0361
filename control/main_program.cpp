// Main and the command loop: the menu keys and what each of them runs.

#include "codes/control_codes.h"
#include "control/menu.h"
#include "directory/read_drive.h"
#include "labels/dialogue.h"
#include "labels/printer_codes.h"
#include "services/errors.h"
#include "services/print_list.h"
#include "services/printer.h"
#include "services/run_end.h"
#include "services/screen.h"
#include "services/text.h"

namespace quorvent {

void Main() {
  Init();
  CommandLoop();
  // Init may have put a 50-row screen into 43 rows; OrigRows still holds the 50 found at start, so
  // that height comes back before the erase.
  SetTextSize(80, OrigRows);
  EraseScreen();
  EndProgram();
}

void CommandLoop() {
  const Text esc_text = CharFromCode(kEscape);
  const Text valid_keys = Concat("1234", esc_text);
  for (;;) {
    MoveCursor(21, 76, 1);
    const Text key = UpperCase(ReadKey());
    // Only a listed key, ESC included, moves the print position to row 3, column 1 before its
    // branch runs; any other key falls through and the loop waits again.
    if (FindText(valid_keys, key) >= 1) MoveCursor(3, 1, 0);
    if (key == "1") {
      ReadDriveA();
    } else if (key == "2") {
      ReadDriveB();
    } else if (key == "3") {
      PrintLabels();
    } else if (key == "4") {
      ClearScreen();
    } else if (key == esc_text) {
      PrinterResetSequence();
      return;
    }
  }
}

void PrinterResetSequence() {
  PrinterWrite(kCancelScript, kNoLineEnd);
  PrinterWrite(kCancelCondensed, kNoLineEnd);
  PrinterWrite(kEmphasized, kNoLineEnd);
  // The three writes before this one leave the line open, so all four codes form a single line,
  // flushed before Main goes on to end the program.
  PrinterWrite(kInitializePrinter, kLineEnd);
  FlushPrinter();
}

}  // namespace quorvent
