// check against a reference DAT for a large catalogue: `quorvent-catalogue check` of a DAT of
// 10,000 sets against 10,000 made-up disks, each set a raw image (held through the disk's
// sectors, its container being another format's) and a CRC-only file on it (goal: a few
// seconds, each rom looked up through the indexes rather than by reading every disk; twice the
// disks should take about twice the time, not four times).
//
//   check_bench [--disks N] [--dir DIR]

#include <cstdio>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

#include "bench/bench_support.h"
#include "catalogue/exports/site_collection.h"
#include "collection/hashes.h"
#include "collection/store.h"

namespace {

using quorvent::bench::NumberOption;
using quorvent::bench::ProgramBeside;
using quorvent::bench::ReadOptions;
using quorvent::bench::RunTimed;
using quorvent::bench::TextOption;

catalogue::Hashes HashOf(const std::string& text) {
  return catalogue::HashBytes(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

/// Disk `number` as an ImageDisk copy: its container hashes are the IMD file's, its sectors'
/// those of the raw image a DAT lists.
catalogue::DiskRecord Disk(int number) {
  catalogue::DiskRecord disk = catalogue::testing::MadeDisk(number);
  disk.format = "imd";
  disk.container = HashOf("imd file " + std::to_string(number));
  const catalogue::Hashes sectors = HashOf("sectors " + std::to_string(number));
  disk.sector_sha1 = sectors.sha1;
  disk.sector_md5 = sectors.md5;
  disk.sector_crc32 = sectors.crc32;
  return disk;
}

std::string Dat(int disks) {
  std::string dat = "<?xml version=\"1.0\"?>\n<datafile><header><name>bench</name></header>\n";
  for (int number = 1; number <= disks; ++number) {
    const catalogue::Hashes sectors = HashOf("sectors " + std::to_string(number));
    const catalogue::Hashes own = HashOf("disk " + std::to_string(number));
    dat += "<game name=\"Disk " + std::to_string(number) + "\"><rom name=\"disk.img\" " +
           "size=\"1474560\" crc=\"" + catalogue::HexCrc(sectors.crc32) + "\" md5=\"" +
           catalogue::Hex(sectors.md5) + "\" sha1=\"" + catalogue::Hex(sectors.sha1) +
           "\"/><rom name=\"OWN.DAT\" size=\"" +
           std::to_string(std::string("disk " + std::to_string(number)).size()) + "\" crc=\"" +
           catalogue::HexCrc(own.crc32) + "\"/></game>\n";
  }
  return dat + "</datafile>\n";
}

int Run(int argc, char** argv) {
  const auto options = ReadOptions(argc, argv, {"--disks", "--dir"});
  const int most = static_cast<int>(NumberOption(options, "--disks", 10000));
  quorvent::bench::WorkFolder work(TextOption(options, "--dir"), "check_bench");
  for (int disks : {most / 2, most}) {
    const std::string catalogue = (work.path() / ("c" + std::to_string(disks) + ".sqlite"));
    const std::string dat = (work.path() / ("d" + std::to_string(disks) + ".dat"));
    {
      catalogue::Store store(catalogue, catalogue::Access::kWrite);
      store.db().Execute("PRAGMA synchronous = OFF");
      for (int number = 1; number <= disks; ++number) store.Record(Disk(number));
    }
    quorvent::bench::WriteBytes(dat, Dat(disks));
    const quorvent::bench::Timing timing = RunTimed(
        {ProgramBeside("quorvent-catalogue").string(), "--catalogue", catalogue, "check", dat});
    std::printf(
        "check of %d sets (%d roms) against %d disks: %.2f s wall, %.2f s processor, peak %ld "
        "MB\n",
        disks, 2 * disks, disks, timing.wall, timing.cpu, timing.peak_rss / 1024);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return quorvent::bench::RunBenchmark("check_bench", Run, argc, argv);
}
