/*
 * Runs command lines inside the test process and checks the status, the text on each stream and
 * the files left behind. LineRun performs the run in its constructor, with memory files as the
 * three standard streams, so a test builds one and then looks at its members. Drive A: is a
 * temporary folder, a missing path or unset, and the current directory is another temporary folder
 * where redirected output lands. The answer to a drive error comes from a callback instead of a
 * terminal.
 */
#include "command/interpreter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "drives/temp_folder.h"
#include "drives/written_reason.h"
#include "process/owned_fd.h"

namespace command {
namespace {

using drives::DriveTable;
using drives::testing::TempFolder;
using drives::testing::WrittenReason;

/// An in-memory file standing for a standard stream.
class MemoryStream {
 public:
  explicit MemoryStream(const std::string& contents = "") : file_(memfd_create("stream", 0)) {
    if (write(fd(), contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) {
      ADD_FAILURE() << "cannot fill the stream";
    }
    // Writing left the offset at the end; without this the interpreter would read no input.
    lseek(fd(), 0, SEEK_SET);
  }
  int fd() const { return file_.get(); }
  std::string Text() const {
    std::string text;
    char buffer[4096];
    ssize_t n;
    // pread leaves the offset alone, so the text can be read more than once and while the stream
    // is still in use.
    for (off_t at = 0; (n = pread(fd(), buffer, sizeof buffer, at)) > 0; at += n)
      text.append(buffer, n);
    return text;
  }

 private:
  process::OwnedFd file_;
};

/// A run of the interpreter with drive A: at `drive_a`, the current directory `cwd`.
struct LineRun {
  // Without `ask` no question is put, and a drive error ends the command at once.
  LineRun(const std::string& line, std::optional<std::string> drive_a, const std::string& cwd,
          const AskFn& ask = {}, const std::string& input = "")
      : in(input) {
    status = RunCommandLine(line, DriveTable(drive_a, std::nullopt, cwd),
                            Streams{in.fd(), out.fd(), err.fd()}, ask);
  }
  // Declared before `status` and built before the constructor's body, which needs their
  // descriptors for the run.
  MemoryStream in, out, err;
  int status = -1;
};

const char kEmptyTemp[] = "";

TEST(Interpreter, SortedListingLandsInTempInTheOrderTheLabelReads) {
  TempFolder disk, cwd;
  disk.File("zeta.txt", 100, 1993, 6, 14, 9, 12);
  disk.File("ALPHA.DOC", 2000, 1991, 3, 4, 0, 0);
  disk.Folder("mid");
  LineRun run("DIR A:\\*.*|SORT >TEMP", disk.path(), cwd.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.Text(), "");
  EXPECT_EQ(run.err.Text(), "");
  // The folder counts among the three files. The free bytes are the 1457664 of an empty 1.44 MB
  // diskette less 2560: one 512-byte cluster for the 100 bytes of zeta.txt and four for the 2000
  // of ALPHA.DOC. A time of 0:00 is left blank, as on ALPHA.DOC's row.
  EXPECT_EQ(cwd.Read("TEMP"),
            "\r\n\r\n        3 File(s)    1455104 bytes free\r\n"
            " Directory of  A:\\\r\n Volume in drive A has no label\r\n"
            "ALPHA    DOC     2000   3-04-91\r\n"
            "MID          <DIR>      6-14-93   9:12a\r\n"
            "ZETA     TXT      100   6-14-93   9:12a\r\n");
}

TEST(Interpreter, UnsetOrMissingDriveLeavesAnEmptyTemp) {
  TempFolder cwd;
  const struct {
    std::optional<std::string> drive;
    std::string reason;
  } cases[] = {{std::nullopt, "QUORVENT_DRIVE_A is not set"},
               {cwd / "gone", cwd / "gone" + ": No such file or directory"}};
  for (const auto& c : cases) {
    LineRun run("DIR A:\\*.*|SORT >TEMP", c.drive, cwd.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.Text(), "Not ready reading drive A\r\n" + WrittenReason(c.reason));
    EXPECT_EQ(cwd.Read("TEMP"), kEmptyTemp);
  }
}

TEST(Interpreter, RetryReadsTheDriveAgain) {
  TempFolder cwd;
  std::string disk = cwd / "disk";
  int asked = 0;
  // The folder appears only while the question is open, so the first read must fail and the second
  // succeed. A count of one shows that the retry did not ask again.
  AskFn ask = [&] {
    ++asked;
    std::filesystem::create_directory(disk);
    std::ofstream(disk + "/NEW.TXT") << "hello";
    return 'R';
  };
  LineRun run("DIR A:|SORT >TEMP", disk, cwd.path(), ask);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err.Text(), "Not ready reading drive A\r\n" +
                                WrittenReason(disk + ": No such file or directory") +
                                "Abort, Retry, Fail?R\r\n");
  EXPECT_NE(cwd.Read("TEMP").find("NEW      TXT        5"), std::string::npos) << cwd.Read("TEMP");

  // Abort and Fail end the same way here: status 1, the answer echoed, and TEMP left empty.
  for (char answer : {'A', 'F'}) {
    LineRun gave_up("DIR A:|SORT >TEMP", cwd / "gone", cwd.path(), [answer] { return answer; });
    EXPECT_EQ(gave_up.status, 1);
    EXPECT_EQ(gave_up.err.Text(), "Not ready reading drive A\r\n" +
                                      WrittenReason(cwd / "gone" + ": No such file or directory") +
                                      "Abort, Retry, Fail?" + answer + "\r\n");
    EXPECT_EQ(cwd.Read("TEMP"), kEmptyTemp);
  }
}

TEST(Interpreter, EmptyDriveSaysFileNotFoundAndWritesNoSummary) {
  TempFolder disk, cwd;
  // A name that starts with a dot is not listed, so the drive counts as empty although the folder
  // holds a file.
  disk.File(".hidden", 3);
  LineRun run("DIR A:\\*.*", disk.path(), cwd.path());
  EXPECT_EQ(run.status, 0);
  // The headings go to standard output and the message to standard error, and the status is still
  // 0.
  EXPECT_EQ(run.out.Text(), "\r\n Volume in drive A has no label\r\n Directory of  A:\\\r\n\r\n");
  EXPECT_EQ(run.err.Text(), "File not found\r\n");
}

TEST(Interpreter, RefusesWhatItCannotRun) {
  TempFolder disk, cwd;
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"COPY A:*.* C:", "Bad command or file name"},
      {"DIR A:|FORMAT A:>TEMP", "Bad command or file name"},
      {"DIR A:\\..\\*.*|SORT >TEMP", "Path not found"},
      {"DIR A:\\SUB\\*.*", "Path not found"},
      {"DIR D:", "Invalid drive"},
      {"DIR /W", "Invalid switch - /W"},
      {"DIR A: B:", "Too many parameters - B:"},
      {"SORT /X <TEMP", "Invalid parameter - /X"},
      {"DIR A:|", "Syntax error"},
  };
  for (const auto& c : cases) {
    LineRun run(c.line, disk.path(), cwd.path());
    EXPECT_EQ(run.status, 1) << c.line;
    EXPECT_EQ(run.err.Text(), std::string(c.message) + "\r\n") << c.line;
    EXPECT_EQ(run.out.Text(), "") << c.line;
    // The whole line is checked before its first command starts. In "DIR A:|FORMAT A:>TEMP" the
    // DIR is valid, yet not even TEMP is made, unlike a drive that fails while being read.
    EXPECT_FALSE(std::filesystem::exists(cwd / "TEMP")) << c.line << ": nothing may run";
  }
}

TEST(Interpreter, RedirectionStaysBeneathTheDriveRoot) {
  TempFolder outside;
  // The current directory lies one level down in a folder that the test owns, so a file that
  // escaped would land where the test can look for it.
  std::filesystem::create_directory(outside / "cwd");
  std::string cwd = outside / "cwd";
  std::filesystem::create_directory_symlink(outside.path(), cwd + "/up");
  // The ways out tried are a plain "..", a link to the parent folder, a path from the drive's
  // root, and forward slashes that climb one level more than they go down.
  for (const char* line :
       {"DIR >..\\ESCAPED", "DIR >up\\ESCAPED", "DIR >C:\\..\\ESCAPED", "DIR >sub/../../ESCAPED"}) {
    LineRun run(line, std::nullopt, cwd);
    EXPECT_EQ(run.status, 1) << line;
    EXPECT_EQ(run.err.Text(), "File creation error\r\n") << line;
    EXPECT_FALSE(std::filesystem::exists(outside / "ESCAPED")) << line;
  }
  LineRun input("SORT <..\\cwd\\x", std::nullopt, cwd);
  EXPECT_EQ(input.err.Text(), "File not found\r\n");
  // Within the drive, a ".." that comes back down is fine.
  LineRun fine("DIR >sub\\..\\LIST", std::nullopt, cwd);
  EXPECT_EQ(fine.status, 0);
  // No folder named sub exists, so the path is worked out from its text and comes to LIST in the
  // current directory.
  EXPECT_TRUE(std::filesystem::exists(cwd + "/LIST"));
}

TEST(Interpreter, RedirectionRefusesWhatIsNoFileAtOnce) {
  TempFolder cwd;
  // Opening a FIFO for writing normally waits until someone reads it, so a blocking open would
  // hang the test here and not fail it.
  mkfifo((cwd / "FIFO").c_str(), 0600);
  mkfifo((cwd / "READ").c_str(), 0600);
  // A FIFO that a reader holds open would let a blocking open through.
  const process::OwnedFd reader(open((cwd / "READ").c_str(), O_RDONLY | O_NONBLOCK));
  const process::OwnedFd socket_end(socket(AF_UNIX, SOCK_STREAM, 0));
  const int socket_fd = socket_end.get();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A socket address has room for only a short path, and snprintf cuts a longer one off, so the
  // temporary folder's path has to be short.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (cwd / "SOCKET").c_str());
  ASSERT_EQ(bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::filesystem::create_directory(cwd / "FOLDER");
  for (const char* name : {"FIFO", "READ", "SOCKET", "FOLDER"}) {
    for (const char* arrow : {">", ">>"}) {
      LineRun run(std::string("DIR ") + arrow + name, std::nullopt, cwd.path());
      EXPECT_EQ(run.status, 1) << arrow << name;
      EXPECT_EQ(run.err.Text(), "File creation error\r\n") << arrow << name;
    }
    // Reading has the same danger: a blocking open of a FIFO with no writer would wait for one.
    LineRun input(std::string("SORT <") + name, std::nullopt, cwd.path());
    EXPECT_EQ(input.err.Text(), "File not found\r\n") << name;
  }
}

TEST(Interpreter, RedirectsIntoFolderDrivesAndAppends) {
  TempFolder disk, cwd;
  std::ofstream(cwd / "in.txt") << "b\nA\n";
  LineRun first("SORT <in.txt >A:\\OUT.TXT", disk.path(), cwd.path());
  EXPECT_EQ(first.status, 0);
  LineRun second("sort<in.txt>>a:\\OUT.TXT", disk.path(), cwd.path());
  EXPECT_EQ(second.status, 0);
  // The second run appends, so the sorted pair stands twice. It also shows that a small drive
  // letter and missing spaces around the arrows make no difference.
  EXPECT_EQ(disk.Read("OUT.TXT"), "A\r\nb\r\nA\r\nb\r\n");
  // Without '<' the first SORT reads standard input; without '>' the last writes standard output.
  LineRun piped("SORT /R", std::nullopt, cwd.path(), {}, "a\r\nc\r\nb\r\n");
  EXPECT_EQ(piped.out.Text(), "c\r\nb\r\na\r\n");
  // A command whose output went to a file hands the next one an empty pipe.
  LineRun split("DIR A: >LIST|SORT", disk.path(), cwd.path());
  EXPECT_EQ(split.out.Text(), "");
  // The listing went to LIST and holds the OUT.TXT that the two sorts above made on drive A:.
  EXPECT_NE(cwd.Read("LIST").find("OUT      TXT"), std::string::npos);
}

TEST(Interpreter, SortRefusesTooMuchInputWithAMessage) {
  TempFolder cwd;
  // The input is a single line of 70000 characters, more than SORT accepts; it must be refused
  // whole, with no part of it written to TEMP.
  LineRun run("SORT >TEMP", std::nullopt, cwd.path(), {}, std::string(70000, 'x'));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.Text(), "Insufficient memory\r\n");
  EXPECT_EQ(cwd.Read("TEMP"), "");
}

}  // namespace
}  // namespace command
