// Standard output of the commands, apart from their table, for the program's light front.

#include <cerrno>
#include <cstring>
#include <string>

#include "catalogue/commands.h"
#include "cli/standard_output.h"
#include "collection/sqlite_db.h"

namespace catalogue {

void Print(const std::string& text) {
  const int error = cli::Put(text);
  if (error == EPIPE) throw ClosedOutput();
  if (error != 0) {
    throw StoreError(std::string("cannot write to standard output: ") + std::strerror(error));
  }
}

}  // namespace catalogue
