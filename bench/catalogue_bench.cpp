// The catalogue's figures: scanning a folder of raw 1.44 MB images against hashdeep hashing the
// same folder, one worker and one thread on the same core (goal: at most as long) and each with
// its default workers (goal: at most 0.9 of the time), IMD images against the same diskettes raw
// (goal: at most twice as long a disk), find in a catalogue of a million files (goal: a substring
// under 20 ms, a DOS wildcard through an index), the catalogue's size a file (goal: under 300
// bytes), and what the scan's writer writes recording a million files against the catalogue it
// leaves (goal: at most 5 bytes a catalogue byte), its second half of the disks against its first
// (goal: no slower). It runs even with --find-only.
//
//   catalogue_bench [--find-only | --scan-only] [--keep FILE] [IMAGES [FILES]]
//
// --find-only skips the scans; --scan-only runs only them; --keep leaves the large catalogue at
// FILE, to look into with sqlite3. Defaults: 500 images, 1,000,000 files.

#include <sched.h>
#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "catalogue/scan/scan_indexes.h"
#include "catalogue/scan/scan_job.h"
#include "collection/checkpointer.h"
#include "collection/disk_record.h"
#include "collection/hashes.h"
#include "collection/names.h"
#include "collection/search.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"

namespace {

namespace fs = std::filesystem;
using quorvent::bench::Median;
using quorvent::bench::RunTimed;

// Hands the command to the shell and turns a non-zero status into an exception, so a failed tool
// stops the benchmark in main's catch instead of leaving a half-made image to be timed.
void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

/// `count` diskettes, each a 1.44 MB image holding some 700 KB in a dozen files and one file
/// of its own, so that no two are the same.
void MakeImages(const fs::path& folder, int count) {
  fs::create_directories(folder);
  // The model lies beside `folder`, not in it, because the scan and hashdeep are given the whole
  // folder and would otherwise read it as one more disk.
  fs::path model = folder.parent_path() / "model.img";
  // The twelve files grow from 10,000 to 120,000 bytes, 780,000 in all, which leaves room on the
  // 1440 KB disk for OWN.TXT.
  Shell("cd '" + folder.parent_path().string() +
        "' && mkfs.fat -C model.img 1440 -n BENCH >/dev/null"
        " && for i in 1 2 3 4 5 6 7 8 9 10 11 12; do head -c $((i * 10000)) /dev/urandom >f$i.dat;"
        " mcopy -i model.img f$i.dat ::FILE$i.DAT; done");
  for (int i = 0; i < count; ++i) {
    fs::path image = folder / ("disk" + std::to_string(i) + ".img");
    fs::copy_file(model, image);
    // own.txt is overwritten on each round with the disk's number, so disk7.img gets a file
    // holding "7".
    Shell("printf %d " + std::to_string(i) + " >'" + folder.parent_path().string() +
          "/own.txt' && mcopy -i '" + image.string() + "' '" + folder.parent_path().string() +
          "/own.txt' ::OWN.TXT");
  }
}

/// The median wall and processor time (the process's and its children's) of a few runs.
struct Figures {
  double wall = 0;
  double cpu = 0;
};

Figures MedianOf(const std::function<quorvent::bench::Timing()>& run, int runs = 5) {
  std::vector<double> walls, cpus;
  for (int i = 0; i < runs; ++i) {
    quorvent::bench::Timing timing = run();
    walls.push_back(timing.wall);
    cpus.push_back(timing.cpu);
  }
  return {Median(walls), Median(cpus)};
}

/// One line for `measured` against `reference`, in wall time with its goal, and one in
/// processor time.
void PrintRatio(const std::string& measured_name, const Figures& measured,
                const std::string& reference_name, const Figures& reference,
                const std::string& goal) {
  std::printf("%s: %.2f s; %s: %.2f s; ratio %.2f (goal: at most %s)\n", measured_name.c_str(),
              measured.wall, reference_name.c_str(), reference.wall, measured.wall / reference.wall,
              goal.c_str());
  std::printf("  processor time: %.2f s against %.2f s; ratio %.2f\n", measured.cpu, reference.cpu,
              measured.cpu / reference.cpu);
}

Figures TimeScan(const fs::path& catalogue_binary, const fs::path& folder, const fs::path& work) {
  int run = 0;
  return MedianOf([&] {
    fs::path catalogue = work / ("scan" + std::to_string(run++) + ".sqlite");
    quorvent::bench::Timing timing = RunTimed(
        {catalogue_binary.string(), "--catalogue", catalogue.string(), "scan", folder.string()});
    fs::remove(catalogue);
    return timing;
  });
}

/// A catalogue of `files` entries on disks of 50 files each, with random 8.3 names and hashes.
void MakeLargeCatalogue(const std::string& path, int files) {
  catalogue::Store store(path, catalogue::Access::kWrite);
  std::mt19937 random(42);
  const char* extensions[] = {"EXE", "COM", "TXT", "DOC", "DAT", "BAT", "SYS", "BAS", ""};
  store.db().Execute("BEGIN");
  catalogue::Statement disk(store.db().handle(),
                            "INSERT INTO disk(image, kind, file_size, mtime_ns, scanned) "
                            "VALUES (?, 'image', 1474560, 0, 0)");
  catalogue::Statement entry(
      store.db().handle(),
      "INSERT INTO entry(disk, name, key, attributes, size, date, time, cluster, deleted, crc32, "
      "md5, sha1) VALUES (?, ?, ?, 32, ?, 8909, 19008, ?, 0, ?, ?, ?)");
  std::int64_t disk_id = 0;
  for (int i = 0; i < files; ++i) {
    if (i % 50 == 0) {
      disk.Reset();
      disk.Bind(1, "/srv/floppies/disk" + std::to_string(i / 50) + ".img").Step();
      disk_id = sqlite3_last_insert_rowid(store.db().handle());
    }
    std::array<std::uint8_t, 11> name;
    name.fill(' ');
    int length = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < length; ++k) name[k] = static_cast<std::uint8_t>('A' + random() % 26);
    const char* extension = extensions[random() % 9];
    for (int k = 0; extension[k]; ++k) name[8 + k] = static_cast<std::uint8_t>(extension[k]);
    std::uint8_t digest[36];
    for (std::uint8_t& byte : digest) byte = static_cast<std::uint8_t>(random());
    entry.Reset();
    entry.Bind(1, disk_id).BindBlob(2, name).Bind(3, catalogue::SearchKey(name, false));
    entry.Bind(4, static_cast<std::int64_t>(random() % 100000)).Bind(5, std::int64_t{2 + i % 2000});
    entry.Bind(6, static_cast<std::int64_t>(random()))
        .BindBlob(7, {digest, 16})
        .BindBlob(8, {digest + 16, 20});
    entry.Step();
  }
  // As a scan that adds so much builds it: in one insert, merged into one part.
  store.db().Execute("INSERT INTO entry_text(rowid, key) SELECT id, key FROM entry");
  store.db().Execute("INSERT INTO entry_text(entry_text) VALUES ('optimize')");
  store.db().Execute("COMMIT");
  store.db().Execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

/// What this process has written so far (write() calls, wherever they land: a page cache
/// or tmpfs as much as a disk).
std::int64_t BytesWritten() {
  std::FILE* io = std::fopen("/proc/self/io", "r");
  if (!io) throw std::runtime_error("cannot read /proc/self/io");
  long long bytes = 0;
  char line[128];
  while (std::fgets(line, sizeof line, io)) {
    if (std::sscanf(line, "wchar: %lld", &bytes) == 1) break;
  }
  std::fclose(io);
  return bytes;
}

/// The processor time of this process so far, every thread's (the writer's and the
/// checkpointer's).
double ProcessorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

/// The scan's writer recording `files` files on disks of 50 each, as a scan's workers send them
/// (random 8.3 names and hashes, a folder every ten files): the bytes it writes against the
/// catalogue it leaves, and the time of the second half of the disks against the first; then
/// what building the indexes put off to the end takes.
void BenchScanWrites(const fs::path& work, int files) {
  const std::string path = (work / "written.sqlite").string();
  std::mt19937 random(7);
  const char* extensions[] = {"EXE", "COM", "TXT", "DOC", "DAT", "BAT", "SYS", "BAS", ""};
  const int disks = std::max(2, files / 50);
  double halves[2] = {0, 0}, cpu_halves[2] = {0, 0}, build = 0;
  std::int64_t written = 0, before = 0;
  {
    catalogue::Store store(path, catalogue::Access::kWrite);
    before = BytesWritten();
    catalogue::Checkpointer checkpointer(path, store);
    // As a scan of that many disks into a new catalogue does.
    std::optional<catalogue::DeferredIndexes> deferred;
    if (catalogue::WorthDeferringIndexes(static_cast<std::size_t>(disks), 0)) {
      deferred.emplace(store);
    }
    auto start = std::chrono::steady_clock::now();
    double cpu_start = ProcessorSeconds();
    for (int d = 0; d < disks; ++d) {
      catalogue::DiskRecord disk;
      disk.image = "/srv/floppies/disk" + std::to_string(d) + ".img";
      disk.kind = "image";
      disk.format = "raw";
      disk.file_size = 1474560;
      disk.container = catalogue::Hashes{static_cast<std::uint32_t>(random()), {}, {}};
      for (int f = 0; f < 50; ++f) {
        catalogue::FileRecord file;
        file.name.fill(' ');
        int length = 1 + static_cast<int>(random() % 8);
        for (int k = 0; k < length; ++k)
          file.name[k] = static_cast<std::uint8_t>('A' + random() % 26);
        const char* extension = extensions[random() % 9];
        for (int k = 0; extension[k]; ++k)
          file.name[8 + k] = static_cast<std::uint8_t>(extension[k]);
        file.parent = f < 10 ? -1 : f / 10 - 1;
        file.attributes = f < 4 ? 0x10 : 0x20;
        file.size = static_cast<std::uint32_t>(random() % 100000);
        catalogue::Hashes hashes;
        hashes.crc32 = static_cast<std::uint32_t>(random());
        for (std::uint8_t& byte : hashes.md5) byte = static_cast<std::uint8_t>(random());
        for (std::uint8_t& byte : hashes.sha1) byte = static_cast<std::uint8_t>(random());
        file.hashes = hashes;
        disk.files.push_back(file);
      }
      catalogue::JobKeeper keeper(store, {disk.image, catalogue::JobKind::kImage}, {});
      keeper.Take(disk);
      keeper.Finish(std::nullopt);
      if (d == disks / 2 - 1 || d == disks - 1) {
        auto now = std::chrono::steady_clock::now();
        halves[d == disks - 1] = std::chrono::duration<double>(now - start).count();
        start = now;
        const double cpu_now = ProcessorSeconds();
        cpu_halves[d == disks - 1] = cpu_now - cpu_start;
        cpu_start = cpu_now;
      }
    }
    if (deferred) deferred->Finish();
    build = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // With the catalogue's closing (its last checkpoint), as a scan ends.
  written = BytesWritten() - before;
  const double size = static_cast<double>(fs::file_size(path));
  std::printf(
      "scan's writes for %d files: %.1f MB written for a %.1f MB catalogue: %.1f bytes written "
      "per catalogue byte (goal: at most 5)\n",
      disks * 50, written / 1e6, size / 1e6, written / size);
  std::printf(
      "  first half of the disks %.2f s, second half %.2f s: ratio %.2f (goal: at most 1)\n",
      halves[0], halves[1], halves[1] / halves[0]);
  std::printf("  processor time of the first half %.2f s, of the second %.2f s: ratio %.2f\n",
              cpu_halves[0], cpu_halves[1], cpu_halves[1] / cpu_halves[0]);
  std::printf("  then the indexes built in key order %.2f s: the whole %.2f s\n", build,
              halves[0] + halves[1] + build);
  for (const char* end : {"", "-wal", "-shm"}) fs::remove(path + end);
}

/// The median time of a search: on `store`, which the runs before have warmed, and on a
/// connection opened for it, whose cache holds nothing yet, as the find command's does.
struct FindTimes {
  double warm = 0, fresh = 0;  // milliseconds
  std::size_t hits = 0;
};

FindTimes TimeFind(catalogue::Store& store, const std::string& path, const std::string& pattern) {
  std::vector<double> warm, fresh;
  FindTimes times;
  for (int run = 0; run < 7; ++run) {
    auto start = std::chrono::steady_clock::now();
    times.hits = catalogue::Search(store, {pattern, std::nullopt, std::nullopt}).size();
    warm.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    catalogue::Store own(path, catalogue::Access::kRead);
    start = std::chrono::steady_clock::now();
    catalogue::Search(own, {pattern, std::nullopt, std::nullopt});
    fresh.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  times.warm = Median(warm);
  times.fresh = Median(fresh);
  return times;
}

/// The median time of a whole command, from its start to its end, in milliseconds.
double TimeCommand(const std::vector<std::string>& argv) {
  std::vector<double> walls;
  for (int run = 0; run < 7; ++run) walls.push_back(RunTimed(argv).wall * 1000);
  return Median(walls);
}

/// The median time of the whole find command, from its start to its end, its hits printed.
double TimeFindCommand(const std::string& path, const std::string& pattern) {
  const fs::path binary = quorvent::bench::ProgramBeside("quorvent-catalogue");
  return TimeCommand({binary.string(), "--catalogue", path, "find", pattern});
}

// SQLite describes the plan without running the query; column 3 of each row is the readable
// detail.
std::string QueryPlan(catalogue::Store& store, const std::string& sql) {
  catalogue::Statement plan(store.db().handle(), "EXPLAIN QUERY PLAN " + sql);
  std::string text;
  while (plan.Step()) text += plan.Text(3) + "; ";
  return text;
}

struct Options {
  bool find_only = false;
  bool scan_only = false;
  bool writes_only = false;
  std::string keep;  ///< where to leave the large catalogue; empty: nowhere
  int images = 500;
  int files = 1'000'000;
};

constexpr char kUsage[] =
    "usage: catalogue_bench [--find-only | --scan-only | --writes-only] [--keep FILE]\n"
    "                       [IMAGES [FILES]]\n"
    "  IMAGES       raw 1.44 MB images to scan (default 500)\n"
    "  FILES        files in the catalogue that find searches (default 1000000)\n"
    "  --find-only  skip the scans: only the large catalogue, its size and find\n"
    "  --scan-only  only the scans of the images\n"
    "  --writes-only  only the scan's writer recording FILES files\n"
    "  --keep FILE  leave the large catalogue at FILE (to look into with sqlite3)\n";

/// The options of the command line; nothing when it asks for help or is not understood.
std::optional<Options> ReadCommandLine(int argc, char** argv, bool& help) {
  Options options;
  std::vector<std::string> counts;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "-h" || word == "--help") {
      help = true;
      return std::nullopt;
    }
    if (word == "--find-only") {
      options.find_only = true;
    } else if (word == "--scan-only") {
      options.scan_only = true;
    } else if (word == "--writes-only") {
      options.writes_only = true;
    } else if (word == "--keep" && i + 1 < argc) {
      options.keep = argv[++i];
    } else if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos &&
               counts.size() < 2) {
      counts.push_back(word);
    } else {
      return std::nullopt;
    }
  }
  if (counts.size() > 0) options.images = std::stoi(counts[0]);
  if (counts.size() > 1) options.files = std::stoi(counts[1]);
  if (options.files < 1 || (options.find_only && options.scan_only)) return std::nullopt;
  return options;
}

/// The turns the scan and hashdeep take.
constexpr int kTurns = 7;

/// The scan of `folder` against hashdeep hashing it (MD5 and SHA-1, which the scan computes too
/// beside a CRC32, for each file and for each image), in turns, with `jobs` workers and threads
/// each (0: their own defaults).
void ScanAgainstHashdeep(const fs::path& binary, const fs::path& folder, const fs::path& work,
                         int jobs, const std::string& how) {
  std::vector<std::string> hashdeep_run = {"/usr/bin/hashdeep", "-r", "-c", "md5,sha1"};
  std::vector<std::string> scan_run = {binary.string(), "--catalogue", "", "scan"};
  if (jobs > 0) {
    hashdeep_run.push_back("-j" + std::to_string(jobs));
    scan_run.insert(scan_run.end(), {"--jobs", std::to_string(jobs)});
  }
  hashdeep_run.push_back(folder.string());
  scan_run.push_back(folder.string());
  RunTimed(hashdeep_run);  // the first runs warm the page cache for both
  int run = 0;
  std::vector<quorvent::bench::Timing> scans;
  Figures hashdeep = MedianOf(
      [&] {
        const fs::path catalogue = work / ("scan" + std::to_string(run++) + ".sqlite");
        scan_run[2] = catalogue.string();
        scans.push_back(RunTimed(scan_run));
        for (const char* end : {"", "-wal", "-shm"}) fs::remove(catalogue.string() + end);
        return RunTimed(hashdeep_run);
      },
      kTurns);
  std::size_t next = 0;
  Figures scan = MedianOf([&] { return scans[next++]; }, kTurns);
  PrintRatio("scan, " + how, scan, "hashdeep -r -c md5,sha1", hashdeep, jobs > 0 ? "1.0" : "0.9");
}

/// Runs `body` with this process, and so every program it starts, on one core only: the last of
/// those it may use.
void OnOneCore(const std::function<void()>& body) {
  cpu_set_t all;
  if (sched_getaffinity(0, sizeof all, &all) != 0) throw std::runtime_error("sched_getaffinity");
  int last = -1;
  for (int core = 0; core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &all)) last = core;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(last, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) throw std::runtime_error("sched_setaffinity");
  try {
    body();
  } catch (...) {
    sched_setaffinity(0, sizeof all, &all);
    throw;
  }
  sched_setaffinity(0, sizeof all, &all);
}

void BenchScan(const fs::path& work, const fs::path& binary, int images) {
  std::printf("making %d raw 1.44 MB images...\n", images);
  MakeImages(work / "raw", images);
  // The images are written out before any run (no writeback under way meanwhile), and both
  // read them from the page cache. The runs take turns, so that what else the machine does
  // weighs on both alike.
  Shell("sync");
  // On the same core, one worker and one thread: what each costs an image.
  OnOneCore([&] { ScanAgainstHashdeep(binary, work / "raw", work, 1, "one worker on one core"); });
  ScanAgainstHashdeep(binary, work / "raw", work, 0, "its default workers");

  const int imd_count = std::min(images, 100);
  fs::create_directories(work / "imd");
  fs::create_directories(work / "raw_part");
  for (int i = 0; i < imd_count; ++i) {
    std::string raw = (work / "raw" / ("disk" + std::to_string(i) + ".img")).string();
    Shell("dsktrans -itype raw -otype imd '" + raw + "' '" +
          (work / "imd" / ("disk" + std::to_string(i) + ".imd")).string() + "' >/dev/null 2>&1");
    fs::copy_file(raw, work / "raw_part" / ("disk" + std::to_string(i) + ".img"));
  }
  Shell("sync");
  Figures raw_part = TimeScan(binary, work / "raw_part", work);
  Figures imd = TimeScan(binary, work / "imd", work);
  PrintRatio("scan of " + std::to_string(imd_count) + " images as IMD", imd, "the same raw",
             raw_part, "2");
}

/// Runs `argv`; a status of 1 (a find that finds nothing) is no failure.
quorvent::bench::Timing RunAllowingOne(const std::vector<std::string>& argv) {
  return RunTimed(argv, "/dev/null", "/dev/null", true);
}

/// The medians of `runs` runs of `a` and `b` in turns, in milliseconds.
std::pair<double, double> InTurns(const std::vector<std::string>& a,
                                  const std::vector<std::string>& b, int runs = 21) {
  std::vector<double> first, second;
  for (int run = 0; run < runs; ++run) {
    first.push_back(RunAllowingOne(a).wall * 1000);
    second.push_back(RunAllowingOne(b).wall * 1000);
  }
  return {Median(first), Median(second)};
}

/// The queries at a million files that must not grow with their hits or scan the table: find of
/// every file (memory), find --hash of each kind, dupes, and the start-up of the small commands
/// next to sqlite3 and true.
void BenchQueries(const std::string& large) {
  const std::string binary = quorvent::bench::ProgramBeside("quorvent-catalogue").string();
  for (const bool json : {false, true}) {
    std::vector<std::string> find = {binary, "--catalogue", large, "find", "*.*"};
    if (json) find.push_back("--json");
    const quorvent::bench::Timing every = RunTimed(find, "/dev/null", "/dev/null", false, true);
    std::printf("find '*.*'%s: %.2f s, peak %.1f MB (goal under 20)\n", json ? " --json" : "",
                every.wall, static_cast<double>(every.peak_rss) / 1024);
  }
  catalogue::Store store(large, catalogue::Access::kRead);
  catalogue::Statement sample(store.db().handle(),
                              "SELECT lower(hex(md5)), printf('%08x', crc32), lower(hex(sha1)) "
                              "FROM entry WHERE id = (SELECT max(id) / 2 FROM entry)");
  if (!sample.Step()) throw std::runtime_error("no entry to look for");
  for (int kind = 0; kind < 3; ++kind) {
    const std::string hash = sample.Text(kind);
    std::vector<double> fresh;
    for (int run = 0; run < 7; ++run) {
      catalogue::Store own(large, catalogue::Access::kRead);
      const auto start = std::chrono::steady_clock::now();
      catalogue::SearchRequest request;
      request.hash = hash;
      catalogue::Search(own, request);
      fresh.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
    const double command = TimeCommand({binary, "--catalogue", large, "find", "--hash", hash});
    std::printf(
        "find --hash %-6s %8.2f ms on a fresh connection (goal under 10), %8.2f ms the "
        "command\n",
        kind == 0   ? "MD5"
        : kind == 1 ? "CRC32"
                    : "SHA-1",
        Median(fresh), command);
  }
  std::printf("dupes: %.3f s (goal under 0.5)\n",
              TimeCommand({binary, "--catalogue", large, "dupes"}) / 1000);
  const auto [nothing, sqlite] =
      InTurns({binary, "--catalogue", large, "find", "NOSUCHNAME"}, {"sqlite3", large, "select 1"});
  std::printf("find of nothing %.2f ms, sqlite3 'select 1' %.2f ms: ratio %.2f (goal at most 2)\n",
              nothing, sqlite, nothing / sqlite);
  const auto [help, truth] = InTurns({binary, "--help"}, {"/bin/true"});
  std::printf("--help %.2f ms, true %.2f ms: ratio %.2f (goal at most 3)\n", help, truth,
              help / truth);
}

void BenchFind(const fs::path& work, int files, const std::string& keep) {
  std::printf("making a catalogue of %d files...\n", files);
  std::string large = keep.empty() ? (work / "large.sqlite").string() : keep;
  if (!keep.empty()) {
    for (const char* end : {"", "-wal", "-shm"}) fs::remove(keep + end);
  }
  MakeLargeCatalogue(large, files);
  double bytes = static_cast<double>(fs::file_size(large)) / files;
  std::printf("catalogue: %.0f bytes a file with its indexes (goal: under 300)\n", bytes);
  catalogue::Store store(large, catalogue::Access::kRead);
  std::printf("find       pattern    warm ms   fresh ms  command ms       hits\n");
  for (const char* pattern : {"QXZ", "ABCD", "E.EX", "QW", "ABC*.EXE", "*.B?T", "Q?Z*.COM"}) {
    FindTimes times = TimeFind(store, large, pattern);
    // The command ends with status 1 when it finds nothing, which RunTimed takes for a failure.
    std::string command = times.hits ? std::to_string(TimeFindCommand(large, pattern)) : "-";
    std::printf("find %12s %10.2f %10.2f %11.11s %10zu%s\n", pattern, times.warm, times.fresh,
                command.substr(0, command.find('.') + 3).c_str(), times.hits,
                catalogue::IsWildcard(pattern) ? "" : "  (goal for 3+ letters: under 20 ms)");
  }
  std::printf(
      "(warm: on a connection that made the same search before; fresh: on one opened for it;\n"
      " command: quorvent-catalogue find from its start to its end, its hits printed)\n");
  std::printf("plan of a DOS wildcard with a prefix: %s\n",
              QueryPlan(store, "SELECT id FROM entry WHERE key GLOB 'ABC*'").c_str());
  std::printf("plan of a substring: %s\n",
              QueryPlan(store,
                        "SELECT e.id FROM entry_text JOIN entry e ON e.id = entry_text.rowid "
                        "WHERE entry_text MATCH '\"ABC\" AND \"BCD\"'")
                  .c_str());
  BenchQueries(large);
}

}  // namespace

int main(int argc, char** argv) {
  bool help = false;
  std::optional<Options> options = ReadCommandLine(argc, argv, help);
  if (!options) {
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? 0 : 2;
  }
  const fs::path work = quorvent::bench::ScratchFolder("catalogue-bench");
  try {
    if (!options->find_only && !options->writes_only) {
      BenchScan(work, quorvent::bench::ProgramBeside("quorvent-catalogue"), options->images);
    }
    if (!options->scan_only) BenchScanWrites(work, options->files);
    if (!options->scan_only && !options->writes_only) {
      BenchFind(work, options->files, options->keep);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "catalogue_bench: %s\n", error.what());
    fs::remove_all(work);
    return 1;
  }
  fs::remove_all(work);
  return 0;
}
