// For the CUPS end-to-end test: starts a print job on the destination given as the argument and
// hands half a label over. Then, by the mode:
//   (none)     ends as the program does on an error or a break with a job open;
//   hold       says "open" and waits for the end of standard input with the job open, under the
//              program's own signal plan, so that a signal ends it as it ends the program;
//   flood MS   with a no-progress limit of MS milliseconds, says "open", waits for a line on
//              standard input and then hands over bytes until the destination fails.
// Status 0 when the job was started and ended as asked, 2 when the destination refused it, 3
// with the error's message and the note on standard output when the flood failed.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "services/errors.h"
#include "services/platform/linux_printer.h"
#include "services/platform/signal_plan.h"
#include "services/printer.h"

int main(int argc, char** argv) {
  using namespace quorvent;
  StartSignalPlan();
  const std::string mode = argc > 2 ? argv[2] : "";
  if (argc < 2 || argc > 4 || (mode == "flood") != (argc == 4) ||
      !(mode.empty() || mode == "hold" || mode == "flood")) {
    std::fprintf(stderr, "usage: half_print_job DESTINATION [hold | flood MILLISECONDS]\n");
    return 2;
  }
  const std::chrono::milliseconds limit =
      mode == "flood" ? std::chrono::milliseconds(std::stoi(argv[3])) : kPrinterNoProgressLimit;
  const std::unique_ptr<PrinterDeviceFactory> factory = MakeLinuxPrinterFactory(argv[1], limit);
  AttachPrinter(*factory);
  try {
    PrinterWrite("HALF A LABEL", kLineEnd);
    FlushPrinter();
  } catch (const RaisedError& error) {
    std::fprintf(stderr, "%s\n%s", std::string(ErrorMessage(error.number)).c_str(),
                 PrinterFailureNote().c_str());
    return 2;
  }
  if (!mode.empty()) std::cout << "open" << std::endl;
  std::string line;
  if (mode == "hold") {
    while (std::getline(std::cin, line)) {
    }
  } else if (mode == "flood") {
    std::getline(std::cin, line);
    SetPrinterWidth(255);
    try {
      for (;;) PrinterWrite(Text(std::string(200, 'x')), kNoLineEnd);
    } catch (const RaisedError& error) {
      std::cout << ErrorMessage(error.number) << "\n" << PrinterFailureNote() << std::flush;
      return 3;
    }
  }
  AbandonPrintJob();
  return 0;
}
