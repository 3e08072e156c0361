// Standard output of the commands, apart from their table, for the program's light front.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/commands.h"
#include "collection/sqlite_db.h"

namespace catalogue {

void Print(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    if (errno == EPIPE) throw ClosedOutput();
    throw StoreError(std::string("cannot write to standard output: ") + std::strerror(errno));
  }
}

}  // namespace catalogue
