// For the CUPS end-to-end test: starts a print job on the destination given as the argument,
// hands half a label over, then ends as the program does on an error or a break with a job
// open. Status 0 when the job was started and abandoned, 2 when the destination refused it.

#include <cstdio>
#include <memory>
#include <string>

#include "services/errors.h"
#include "services/platform/linux_printer.h"
#include "services/printer.h"

int main(int argc, char** argv) {
  using namespace quorvent;
  if (argc != 2) {
    std::fprintf(stderr, "usage: half_print_job DESTINATION\n");
    return 2;
  }
  const std::unique_ptr<PrinterDeviceFactory> factory = MakeLinuxPrinterFactory(argv[1]);
  AttachPrinter(*factory);
  try {
    PrinterWrite("HALF A LABEL", kLineEnd);
    FlushPrinter();
  } catch (const RaisedError& error) {
    std::fprintf(stderr, "%s\n%s", std::string(ErrorMessage(error.number)).c_str(),
                 PrinterFailureNote().c_str());
    return 2;
  }
  AbandonPrintJob();
  return 0;
}
