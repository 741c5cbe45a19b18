#pragma once
// Reads the files of an NTFS volume from its master file table, in the
// order the table keeps them: one sequential pass in large chunks, records
// parsed where they lie, names handed on as they are met.
//
// What it reports is what a directory listing of the mounted volume shows:
//  - the system files (records 0 to 15 but the root folder, and what lies in
//    $Extend) are left out, as Windows and ntfs-3g leave them out of listings;
//  - a file's size is its unnamed data stream's; named streams are left out
//    (a listing does not count them);
//  - the size on disk is the clusters the stream holds, the clusters it
//    stores for compressed and sparse files, and 0 for a file kept inside
//    its record (as Windows reports them); a folder's own sizes are 0;
//  - a DOS name beside a Win32 name is an alias, not a name: the link count
//    is the number of other names, and each is reported once;
//  - reparse points (junctions, symbolic links) are entries, never folders;
//  - a name whose folder's record has been reused since (another sequence
//    number) or is no folder in use is dropped: the file is not in that folder.
// A record that claims to be in use but is damaged (its update sequence does
// not match on a second read, or its attributes do not fit it) makes the
// read fail: the volume is not consistent, and the caller walks instead.
// The source is read from several threads at once (the table ahead with the
// descriptors its records point to, and single records beside it).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scan/volume/ntfs/boot_sector.h"
#include "scan/volume/ntfs/byte_source.h"
#include "scan/volume/ntfs/data_runs.h"
#include "scan/volume/ntfs/mft_record.h"
#include "scan/volume/ntfs/name_collation.h"
#include "scan/volume/volume_source.h"

namespace ntfs {

constexpr uint64_t kRootRecord = 5;

class NtfsReader : public volume::VolumeReader {
 public:
  // The name of an account by its SID's bytes ("" when unknown); the
  // system's lookup where there is one.
  using AccountLookup = std::function<std::string(std::string_view sid)>;

  // A reader of the volume in `source`; null, with the reason, when it
  // holds no NTFS volume that can be read.
  static std::unique_ptr<NtfsReader> Open(std::unique_ptr<ByteSource> source, std::string& why,
                                          AccountLookup lookup = nullptr);
  ~NtfsReader() override;

  std::string Describe() const override;
  uint64_t RootId() const override { return kRootRecord; }
  bool Read(volume::VolumeSink& sink, std::string& error) override;
  bool SortsNames() const override { return true; }
  bool ListedBefore(std::string_view a, std::string_view b) const override { return collation_.Before(a, b); }

  const Geometry& Volume() const { return geometry_; }
  // The owner SID of a file whose descriptor lies outside its record, read
  // beside the table (empty when it could not be read), and where the
  // descriptor's runs lie in the chunk: a descriptor met in an extension
  // record instead is read where it is.
  struct PrefetchedOwner {
    uint64_t Record = 0;
    const uint8_t* Runs = nullptr;
    std::string Sid;
  };
  // The order in which the volume lists a folder's names.
  const NameCollation& Collation() const { return collation_; }
  uint64_t RecordCount() const { return record_count_; }

 private:
  NtfsReader() = default;
  bool Load(std::string& why);
  bool ReadRuns(const std::vector<Run>& runs, uint64_t offset, uint8_t* out, size_t length, std::string& error);
  bool ReadRecord(uint64_t number, uint8_t* out, std::string& error);
  bool ReadStream(const Attribute& first, uint64_t limit, std::vector<uint8_t>& out, std::string& error);
  bool LoadMftRuns(std::string& why);
  void LoadBitmap();
  bool ReadSystemRecord(uint64_t number, std::vector<uint8_t>& record, RecordHeader& h);
  void LoadOwners();
  void LoadUpcase();
  bool InBitmap(uint64_t number) const;
  bool AnyInUse(uint64_t first, uint64_t count) const;
  uint32_t OwnerOfSid(std::string_view sid, volume::VolumeSink* sink);
  uint32_t OwnerOf(uint64_t number, volume::VolumeSink& sink);
  void PrefetchOwners(uint64_t first, uint64_t count, uint8_t* records, uint8_t* states,
                      std::vector<PrefetchedOwner>& owners);
  bool Process(uint64_t number, uint8_t* record, RecordState state, volume::VolumeSink& sink, std::string& error);
  bool LoadExtensions(uint64_t number, uint16_t sequence, std::string& error);
  void ReportName(uint64_t file, uint64_t number_now, const NameRef& name, volume::VolumeSink& sink);
  bool LiveFolder(uint64_t reference) const;

  std::unique_ptr<ByteSource> source_;
  AccountLookup lookup_;
  Geometry geometry_;
  std::vector<Run> mft_runs_;
  uint64_t record_count_ = 0;
  NameCollation collation_;
  std::vector<uint8_t> bitmap_;  // records in use; empty when it could not be read
  uint64_t in_use_ = 0;

  // Owners: security id -> owner number, SID -> owner number, and the name
  // of each number.
  std::unordered_map<uint32_t, uint32_t> owner_of_security_id_;
  std::unordered_map<std::string, uint32_t> owner_of_sid_;
  std::vector<std::string> owner_names_{""};
  std::string sid_key_;     // the SID looked up last
  uint32_t last_owner_ = 0;  // and its owner number

  // Folders seen so far: the sequence number of each folder record in use,
  // to tell a live parent from a reused record.
  std::vector<uint16_t> folder_sequence_;
  std::vector<uint8_t> folder_live_;  // one bit per record
  // Names whose folder's record lies further on: checked once all are read.
  struct Deferred {
    uint64_t File, Parent;
    uint32_t Offset, Length;
  };
  std::vector<Deferred> deferred_;
  std::string deferred_names_;

  // The owners read ahead for the chunk being parsed, in record order.
  const PrefetchedOwner* prefetched_ = nullptr;
  const PrefetchedOwner* prefetched_end_ = nullptr;

  // Buffers used again for every file.
  FileFacts facts_;
  std::string name_;
  std::vector<uint8_t> list_;
  std::vector<uint8_t> descriptor_;
  std::vector<std::vector<uint8_t>> extensions_;
  std::vector<uint64_t> extension_numbers_;
};

// UTF-16LE bytes (`units` code units) as UTF-8 appended to `out`; a lone
// surrogate becomes U+FFFD, as Windows' own conversion makes it.
void AppendUtf8(const uint8_t* utf16, size_t units, std::string& out);

}  // namespace ntfs
