// extract, and find --extract: a catalogued disk's files, or its sectors as a raw image, copied
// out onto the host.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/commands.h"
#include "catalogue/extract.h"
#include "collection/catalogued_disk.h"
#include "collection/disk_record.h"
#include "collection/hashes.h"
#include "collection/search.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"
#include "drives/disk.h"
#include "drives/volume.h"
#include "process/io.h"
#include "process/owned_fd.h"
#include "services/outside_text.h"

namespace catalogue {
namespace {

/// Reads the disk `id` again as the catalogue recorded it and as it is now.
std::pair<DiskRecord, drives::Disk> ReadBoth(Store& store, std::int64_t id) {
  // The record is loaded first because it tells ReadCataloguedDisk() what to read; it is moved out
  // only after that use.
  DiskRecord record = store.Load(id);
  drives::Disk disk = ReadCataloguedDisk(record);
  return {std::move(record), std::move(disk)};
}

/// Writes the disk's decoded sectors to `file` and checks them against its sector hash.
int WriteImage(const DiskRecord& record, const drives::Disk& disk, const std::string& file,
               bool force) {
  if (disk.sectors.empty()) {
    throw StoreError(DiskPlace(record.image, record.member) +
                     ": a folder has no sectors to write (extract its files instead)");
  }
  bool kept = false;
  process::OwnedFd out(OpenToWrite(AT_FDCWD, file, force, kept));
  // A kept file also leaves `out` invalid, so this test has to come first to give the right
  // message.
  if (kept) throw StoreError(file + " is there already: kept (--force replaces it)");
  if (!out.valid()) throw StoreError(file + ": " + std::strerror(errno));
  if (!process::WriteAll(out.get(),
                         std::string_view(reinterpret_cast<const char*>(disk.sectors.data()),
                                          disk.sectors.size())) ||
      !out.Close()) {
    // The reason is saved before unlink, which may change errno.
    const std::string why = std::strerror(errno);
    unlink(file.c_str());
    throw StoreError(file + ": " + why + "; nothing was kept");
  }
  Sha1Hasher hasher;
  hasher.Add(disk.sectors);
  const Sha1 made = hasher.Finish();
  // For example, 1,474,560 bytes at 512 bytes a sector are 2880 sectors.
  const std::size_t sectors = disk.sectors.size() / disk.volume.geometry.bytes_per_sector;
  const std::string shown = quorvent::TerminalText(file);
  int status = 0;
  // A record without a sector hash takes the other branch, which shows "(none)" and gives status
  // 1.
  if (record.sector_sha1 && *record.sector_sha1 == made) {
    std::fprintf(stderr, "%s: %zu sectors written; SHA-1 %s is the disk's sector hash\n",
                 shown.c_str(), sectors, Hex(made).c_str());
  } else {
    status = 1;
    std::fprintf(stderr,
                 "%s: %zu sectors written; SHA-1 %s differs from the catalogue's sector "
                 "hash %s (the image changed since its scan)\n",
                 shown.c_str(), sectors, Hex(made).c_str(),
                 record.sector_sha1 ? Hex(*record.sector_sha1).c_str() : "(none)");
  }
  // Checked apart from the hash: an image with unread sectors gives status 1 even when its SHA-1
  // matches the record.
  if (disk.missing_sectors) {
    status = 1;
    std::fprintf(stderr, "%s: %llu sectors could not be read: written as zeros\n", shown.c_str(),
                 static_cast<unsigned long long>(disk.missing_sectors));
  }
  return status;
}

/// The folder a disk's files found by find go to: its id and its label, else its image's name.
std::string DiskFolder(const Hit& hit) {
  std::string name = hit.label;
  if (name.empty()) {
    name = std::filesystem::path(hit.member.empty() ? hit.image : hit.member).stem().string();
  }
  return std::to_string(hit.disk) + "-" + name;
}

}  // namespace

int ExtractHits(Store& store, const std::vector<Hit>& hits, const std::string& folder, bool force) {
  Extractor extractor(folder, force);
  int status = 0;
  for (std::size_t first = 0; first < hits.size();) {
    // Takes a run of neighbouring hits on one disk, so that the disk is read once for the run.
    // Hits of one disk that are not side by side would cause it to be read again.
    std::size_t end = first;
    while (end < hits.size() && hits[end].disk == hits[first].disk) ++end;
    try {
      auto [record, disk] = ReadBoth(store, hits[first].disk);
      // The disk's entries in the order the scan recorded them: the first ones are the volume's
      // entries, each where the reader gives it.
      std::map<std::int64_t, std::size_t> index;
      Loan ids = store.db().Prepared("SELECT id FROM entry WHERE disk = ? ORDER BY id");
      ids->Bind(1, hits[first].disk);
      while (ids->Step()) index.emplace(ids->Int(0), index.size());
      std::vector<bool> chosen(disk.volume.entries.size(), false);
      for (std::size_t k = first; k < end; ++k) {
        auto at = index.find(hits[k].entry);
        // Positions past the volume's entries, like ids the query did not give, have no flag to
        // set and are passed over.
        if (hits[k].deleted || at == index.end() || at->second >= chosen.size()) continue;
        chosen[at->second] = true;
      }
      // The flags come from the hits alone, without ChooseEntries(), so a folder that was found is
      // made but does not bring its contents.
      extractor.Take(disk, record, chosen, DiskFolder(hits[first]));
    } catch (const StoreError& error) {
      std::fprintf(stderr, "quorvent-catalogue: %s\n",
                   quorvent::TerminalLines(error.what()).c_str());
      // A disk that fails with a StoreError is reported and the loop goes on with the next;
      // `status` keeps the failure for the exit status.
      status = 1;
    }
    first = end;
  }
  drives::EndDiskReading();
  // Both values are 0 or 1, so the bitwise or gives 1 when either side failed, and Finish() still
  // prints its summary.
  return extractor.Finish() | status;
}

int RunExtractCommand(CommandContext& context) {
  const bool image = context.arguments.Flag("--image");
  const bool force = context.arguments.Flag("--force");
  const std::optional<std::string> out = context.arguments.Value("-o");
  std::vector<std::string> operands = context.arguments.Operands();
  // The arguments are checked before the catalogue is opened, so a usage error touches neither the
  // store nor the host's folders.
  if (operands.empty()) throw UsageError("extract needs a DISK");
  if (!out || out->empty()) {
    throw UsageError(image ? "extract --image needs -o FILE" : "extract needs -o DIR");
  }
  if (image && operands.size() > 1) throw UsageError("extract --image takes a DISK alone");
  Store store(CataloguePath(context.catalogue), Access::kRead);
  auto [record, disk] = ReadBoth(store, store.ResolveOne(operands[0]).id);
  drives::EndDiskReading();
  if (image) return WriteImage(record, disk, *out, force);
  // The operands after the disk are the patterns; with none, ChooseEntries() picks every entry.
  const std::vector<std::string> patterns(operands.begin() + 1, operands.end());
  std::vector<std::string> unmatched;
  const std::vector<bool> chosen = ChooseEntries(disk.volume, patterns, unmatched);
  // An unmatched pattern does not stop the others: their files are still written, but the exit
  // status becomes 1.
  for (const std::string& pattern : unmatched) {
    std::fprintf(stderr, "%s: no file or folder of the disk matches it\n",
                 quorvent::TerminalText(pattern).c_str());
  }
  Extractor extractor(*out, force);
  extractor.Take(disk, record, chosen);
  // Finish() stands on the left of || so that it runs, and prints its summary, even when a pattern
  // went unmatched.
  return extractor.Finish() != 0 || !unmatched.empty() ? 1 : 0;
}

}  // namespace catalogue
