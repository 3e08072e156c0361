#pragma once
// What the collection's web site shows, read from the catalogue: a summary of every disk for the
// index (its name and comments as its label carries them, its counts, where the diskette is
// kept and its tags, its last verification, its earlier versions, where the image is), the files
// that several diskettes hold and the images that are one diskette.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "collection/dat_file.h"
#include "collection/disk_record.h"
#include "collection/hashes.h"
#include "collection/store.h"

namespace catalogue {

class Database;

/// One disk as the site shows it.
struct SiteDisk {
  std::int64_t id = 0;
  std::string image;
  std::string member;
  std::string name;  ///< the name on its label: its note's, else its volume label or file name
  std::string comment1, comment2;
  std::string location;                 ///< where the diskette is kept; empty when not told
  std::vector<std::string> tags;        ///< in the order given
  std::optional<std::string> verified;  ///< the last verification's outcome, when there was one
  std::vector<std::string> dat_sets;    ///< the DAT sets it holds roms of
  std::vector<std::string> history;     ///< its earlier versions, newest first, one line each
  std::string label_date;               ///< the date its label carries, MM-DD-YYYY
  /// Its files for the search: "\DIR\NAME.EXT", and "(its long name)" after it when it has one.
  std::vector<std::string> paths;
  std::size_t files = 0;    ///< its files, deleted ones aside
  std::uint64_t bytes = 0;  ///< their sizes together
  std::uint64_t free_bytes = 0;
  std::optional<ReadFailure> failure;
  std::optional<Sha1> sector_sha1;
};

/// One entry that several diskettes hold, as a member of its group.
struct CopyPlace {
  std::int64_t disk = 0;
  std::string path;  ///< "\DIR\NAME.EXT"
};

/// The entries of one content (the same SHA-1) on more than one diskette; images of one
/// diskette count once.
struct CopyGroup {
  std::uint32_t size = 0;
  std::vector<CopyPlace> places;  ///< by disk, then in on-disk order
};

/// Everything the site is made from but for each disk's own entries, which its page reads.
struct SiteModel {
  std::vector<SiteDisk> disks;  ///< by name (without regard to case), then id
  std::map<Sha1, CopyGroup> copies;
  /// The images of one diskette (the same decoded sectors), each group by id.
  std::vector<std::vector<std::int64_t>> same_diskette;
  std::uint64_t files = 0, bytes = 0;
  std::size_t unreadable = 0;

  /// Where each disk is in `disks`, by id.
  std::map<std::int64_t, std::size_t> by_id;

  /// The disk `id`; it must be one of `disks`.
  const SiteDisk& Disk(std::int64_t id) const { return disks[by_id.at(id)]; }
};

/// The disk's summary as its label carries it, from its record and note.
SiteDisk SummaryOf(Store& store, std::int64_t id, const DiskRecord& record);

/// Gives each disk of `model` the sets of `dats` it holds roms of: "DAT: SET", with "(2 of 5
/// roms)" after a set it holds only part of.
void MarkDatSets(Database& db, const std::vector<Dat>& dats, SiteModel& model);

/// Reads the whole model; `progress` is told (disks read, all disks) as it goes.
SiteModel ReadSiteModel(Store& store,
                        const std::function<void(std::size_t, std::size_t)>& progress);

}  // namespace catalogue
