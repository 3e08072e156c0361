/*
 * Supplies the clean-up steps for a run ended by a signal: scan scratch goes first, then whatever
 * the caller's hook removes, and the terminal line is cleared.
 */
#include "catalogue/command_signals.h"

#include <unistd.h>

#include "catalogue/scan/scan_scratch.h"
#include "process/signals.h"

namespace catalogue {

void StartCommandSignals(void (*also_remove)()) {
  process::StartSignalThread({.end_steps =
                                  [also_remove](int) {
                                    RemoveScanScratch();
                                    if (also_remove) also_remove();
                                  },
                              .give_back =
                                  [] {
                                    // A redirected standard error gets no escape codes. The size
                                    // less one leaves out the terminating null.
                                    if (isatty(2)) {
                                      static const char kEndLine[] = "\r\033[K";
                                      [[maybe_unused]] ssize_t ignored =
                                          write(2, kEndLine, sizeof kEndLine - 1);
                                    }
                                  }});
}

}  // namespace catalogue
