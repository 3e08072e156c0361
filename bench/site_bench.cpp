// The collection's web site for a large catalogue: `quorvent-catalogue export --format html`
// of 10,000 made-up disks into a new folder (goal: under a minute), the index's HTML a disk
// (goal: under 400 bytes), and a second export after one disk's note changed (only its page,
// its picture, the index and the search index are written again).
//
//   site_bench [--disks N] [--dir DIR]

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bench/bench_support.h"
#include "catalogue/exports/site_collection.h"
#include "collection/store.h"

namespace {

namespace fs = std::filesystem;
using quorvent::bench::NumberOption;
using quorvent::bench::ProgramBeside;
using quorvent::bench::ReadOptions;
using quorvent::bench::RunTimed;
using quorvent::bench::TextOption;

int Run(int argc, char** argv) {
  const auto options = ReadOptions(argc, argv, {"--disks", "--dir"});
  const int disks = static_cast<int>(NumberOption(options, "--disks", 10000));
  quorvent::bench::WorkFolder work(TextOption(options, "--dir"), "site_bench");
  const std::string catalogue = (work.path() / "c.sqlite").string();
  {
    catalogue::Store store(catalogue, catalogue::Access::kWrite);
    store.db().Execute("PRAGMA synchronous = OFF");
    catalogue::testing::RecordCollection(store, disks, true);
  }
  const std::string program = ProgramBeside("quorvent-catalogue").string();
  const std::string site = (work.path() / "site").string();
  const std::vector<std::string> run = {program,    "--catalogue", catalogue, "export",
                                        "--format", "html",        "-o",      site};
  const quorvent::bench::Timing first = RunTimed(run);
  const auto index = fs::file_size(site + "/index.html");
  std::printf(
      "first export of %d disks: %.1f s wall, %.1f s processor, peak %ld MB "
      "(goal: under 60 s)\n",
      disks, first.wall, first.cpu, first.peak_rss / 1024);
  std::printf("index.html: %ju bytes, %.0f bytes a disk (goal: under 400)\n",
              static_cast<std::uintmax_t>(index), static_cast<double>(index) / disks);
  const quorvent::bench::Timing same = RunTimed(run);
  std::printf("second export, nothing changed: %.1f s wall\n", same.wall);
  {
    catalogue::Store store(catalogue, catalogue::Access::kWrite);
    store.SetNote(disks / 2, {"Changed", "one comment", std::nullopt});
  }
  const auto before = fs::last_write_time(site + "/disks/1.html");
  const quorvent::bench::Timing again = RunTimed(run);
  std::printf("export after one note changed: %.1f s wall; disk 1's page %s\n", again.wall,
              fs::last_write_time(site + "/disks/1.html") == before ? "untouched" : "WRITTEN");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return quorvent::bench::RunBenchmark("site_bench", Run, argc, argv);
}
