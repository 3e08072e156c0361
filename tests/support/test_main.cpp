// The main() of every unit-test program. Before any test runs, the process leaves the terminal
// it may have been started from: standard input becomes /dev/null and the process gets a session
// of its own, so that no program a test starts can wait for the user's keys, take the terminal's
// modes or be stopped by it, and a run from a terminal is the run that CI makes without one. The
// system folders go on the path too: the tools that make test images (mkfs.fat) live in
// /usr/sbin, which a user's PATH often lacks.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "process/owned_fd.h"

namespace {

void LeaveTerminal() {
  process::OwnedFd null(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (null.valid()) {
    dup2(null.get(), STDIN_FILENO);
    if (null.get() == STDIN_FILENO) null.Release();  // it is standard input now
  }
  // Fails only for a process group's leader (started by a shell itself); ctest's tests are not.
  setsid();
}

void AddSystemFolders() {
  const char* given = std::getenv("PATH");
  std::string path = given ? given : "/usr/local/bin:/usr/bin:/bin";
  for (const char* folder : {"/usr/sbin", "/sbin"}) {
    if ((":" + path + ":").find(std::string(":") + folder + ":") == std::string::npos) {
      path += std::string(":") + folder;
    }
  }
  setenv("PATH", path.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  LeaveTerminal();
  AddSystemFolders();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
