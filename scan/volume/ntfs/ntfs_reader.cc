#include "scan/volume/ntfs/ntfs_reader.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/content_reader.h"
#include "scan/volume/ntfs/little_endian.h"
#include "scan/volume/ntfs/security_descriptors.h"

namespace ntfs {

namespace {

// Records 0 to 15 are the volume's own files; the root folder is one of them.
constexpr uint64_t kFirstUserRecord = 16;
constexpr uint64_t kSecureRecord = 9, kUpcaseRecord = 10;
// Bytes of the table read at once: eight such chunks are held, 2 MiB in
// all, as many as the scattered reads beside the table need to overlap.
constexpr size_t kChunk = 1u << 18;
// Threads reading the descriptors outside the records: cold, each read is
// a seek, and the device serves several at once.
constexpr size_t kFetchers = 5;
// Bounds no sound volume reaches: beyond them the structure is damage.
constexpr size_t kMaxRuns = 1u << 20;
constexpr uint64_t kMaxAttributeList = 16u << 20;
constexpr size_t kMaxExtensions = 1024;
constexpr uint64_t kMaxDescriptors = 1u << 30;
constexpr uint64_t kMaxDescriptor = 65536;

// 100-nanosecond ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochTicks = 116444736000000000LL;

int64_t UnixSeconds(uint64_t ticks) {
  const int64_t since = static_cast<int64_t>(ticks & 0x7FFFFFFFFFFFFFFFull) - kEpochTicks;
  // Floor division: a time before 1970 stays in its own second.
  return since >= 0 ? since / 10000000 : -((-since + 9999999) / 10000000);
}

int64_t StampNanoseconds(uint64_t ticks) {
  const int64_t t = static_cast<int64_t>(ticks & 0x7FFFFFFFFFFFFFFFull);
  return t >= kEpochTicks ? platform::StampNs(t - kEpochTicks, 100) : -1;
}

bool NameIs(const Attribute& a, const char* ascii) {
  const size_t n = std::strlen(ascii);
  if (a.NameLength != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (Le16(a.Name + 2 * i) != static_cast<unsigned char>(ascii[i])) return false;
  return true;
}

bool IsAlias(const NameRef& n) { return n.Namespace == kDosName; }

// The system's own folders ($Extend): what they hold is no user's file.
bool InSystemFolder(uint64_t parent) { return parent < kFirstUserRecord && parent != kRootRecord; }

}  // namespace

void AppendUtf8(const uint8_t* p, size_t units, std::string& out) {
  // Encoded into a buffer of the largest size a run of units can take, then
  // appended at once (names are at most 255 units).
  char buffer[3 * 256];
  size_t n = 0;
  for (size_t i = 0; i < units; ++i) {
    if (n > sizeof buffer - 4) {
      out.append(buffer, n);
      n = 0;
    }
    uint32_t c = Le16(p + 2 * i);
    if (c < 0x80) {
      buffer[n++] = static_cast<char>(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
      const uint32_t low = Le16(p + 2 * (i + 1));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    if (c < 0x800) {
      buffer[n++] = static_cast<char>(0xC0 | (c >> 6));
      buffer[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      buffer[n++] = static_cast<char>(0xE0 | (c >> 12));
      buffer[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buffer[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      buffer[n++] = static_cast<char>(0xF0 | (c >> 18));
      buffer[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      buffer[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buffer[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out.append(buffer, n);
}

NtfsReader::~NtfsReader() = default;

std::unique_ptr<NtfsReader> NtfsReader::Open(std::unique_ptr<ByteSource> source, std::string& why,
                                             AccountLookup lookup) {
  std::unique_ptr<NtfsReader> reader(new NtfsReader());
  reader->source_ = std::move(source);
  reader->lookup_ = std::move(lookup);
  if (!reader->Load(why)) return nullptr;
  return reader;
}

std::string NtfsReader::Describe() const { return "NTFS master file table of " + source_->Name(); }

bool NtfsReader::Load(std::string& why) {
  uint8_t boot[kBootSectorSize];
  if (source_->Size() < kBootSectorSize) {
    why = kNotNtfs;
    return false;
  }
  if (!source_->ReadAt(0, boot, sizeof boot, why)) return false;
  if (!ParseBootSector(boot, geometry_, why)) return false;
  if (geometry_.VolumeBytes() > source_->Size()) {
    why = "the NTFS volume is larger than the device or image that holds it";
    return false;
  }
  if (!LoadMftRuns(why)) return false;
  LoadBitmap();
  LoadOwners();
  LoadUpcase();
  return true;
}

bool NtfsReader::ReadRuns(const std::vector<Run>& runs, uint64_t offset, uint8_t* out, size_t length,
                          std::string& error) {
  const uint64_t cluster = geometry_.ClusterSize;
  // The run holding `offset`, then each run after it in turn.
  auto it = std::upper_bound(runs.begin(), runs.end(), offset / cluster,
                             [](uint64_t vcn, const Run& r) { return vcn < r.Vcn; });
  if (it == runs.begin()) {
    error = "read outside the stream";
    return false;
  }
  --it;
  while (length > 0) {
    if (it == runs.end() || offset / cluster < it->Vcn || offset / cluster >= it->Vcn + it->Length) {
      error = "read outside the stream";
      return false;
    }
    const uint64_t within = offset - it->Vcn * cluster;
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(length, it->Length * cluster - within));
    if (it->Sparse) {
      std::memset(out, 0, piece);
    } else if (!source_->ReadAt(it->Lcn * cluster + within, out, piece, error)) {
      return false;
    }
    out += piece;
    offset += piece;
    length -= piece;
    ++it;
  }
  return true;
}

bool NtfsReader::ReadRecord(uint64_t number, uint8_t* out, std::string& error) {
  if (number >= record_count_) {
    error = "record past the end of the table";
    return false;
  }
  return ReadRuns(mft_runs_, number * geometry_.RecordSize, out, geometry_.RecordSize, error);
}

// The whole value of a non-resident attribute whose first segment is
// `first` and whose runs all lie in it, at most `limit` bytes.
bool NtfsReader::ReadStream(const Attribute& first, uint64_t limit, std::vector<uint8_t>& out, std::string& error) {
  if (!first.NonResident) {
    out.assign(first.Value, first.Value + first.ValueLength);
    return true;
  }
  if (first.DataSize > limit || first.LowestVcn != 0) {
    error = "attribute too large";
    return false;
  }
  std::vector<Run> runs;
  if (!DecodeRuns(first.Runs, first.RunsLength, 0, geometry_.TotalClusters, runs, kMaxRuns)) {
    error = "malformed runs";
    return false;
  }
  // No more bytes than its runs hold, whatever its header claims.
  uint64_t held = 0;
  for (const Run& r : runs) held += r.Length;
  if (first.DataSize > held * geometry_.ClusterSize) {
    error = "attribute larger than its runs";
    return false;
  }
  out.resize(first.DataSize);
  return ReadRuns(runs, 0, out.data(), out.size(), error);
}

// The table's own record 0 says where the table lies; on a volume whose
// table grew in many fragments, part of its runs lie in extension records
// its attribute list names.
bool NtfsReader::LoadMftRuns(std::string& why) {
  const uint32_t size = geometry_.RecordSize;
  std::vector<uint8_t> record(size);
  const uint64_t at = geometry_.MftCluster * geometry_.ClusterSize;
  if (at > source_->Size() || size > source_->Size() - at || !source_->ReadAt(at, record.data(), size, why))
    return false;
  RecordHeader header;
  if (ApplyFixups(record.data(), size) != RecordState::Good || !ParseHeader(record.data(), size, header) ||
      !header.InUse()) {
    why = "the first record of the NTFS master file table is damaged";
    return false;
  }
  uint64_t data_size = 0;
  bool sized = false;
  const uint8_t* list = nullptr;
  uint32_t list_size = 0;
  std::vector<uint8_t> list_bytes;
  Attribute a;
  AttributeCursor cursor(record.data(), header);
  while (cursor.Next(a)) {
    if (a.Type == kData && a.NameLength == 0 && a.NonResident) {
      if (!DecodeRuns(a.Runs, a.RunsLength, a.LowestVcn, geometry_.TotalClusters, mft_runs_, kMaxRuns)) {
        why = "the runs of the NTFS master file table are damaged";
        return false;
      }
      if (a.LowestVcn == 0) {
        data_size = a.DataSize;
        sized = true;
      }
    } else if (a.Type == kAttributeList) {
      if (!a.NonResident) {
        list = a.Value;
        list_size = a.ValueLength;
      } else if (ReadStream(a, kMaxAttributeList, list_bytes, why)) {
        list = list_bytes.data();
        list_size = static_cast<uint32_t>(list_bytes.size());
      } else {
        // Its runs lie in the volume; the table's own clusters are what is missing.
        return false;
      }
    }
  }
  if (cursor.Malformed() || !sized || mft_runs_.empty()) {
    why = "the first record of the NTFS master file table is damaged";
    return false;
  }
  record_count_ = std::min<uint64_t>(data_size, geometry_.VolumeBytes()) / size;
  // The runs found so far are enough to reach the extension records, which
  // Windows keeps in the table's first fragment.
  std::vector<uint8_t> extension(size);
  for (uint32_t p = 0; list && p + 0x1A <= list_size;) {
    const uint8_t* e = list + p;
    const uint16_t length = Le16(e + 4);
    if (length < 0x1A || length > list_size - p) break;
    const uint64_t number = RecordOf(Le64(e + 0x10));
    if (Le32(e) == kData && e[6] == 0 && number != 0) {
      std::sort(mft_runs_.begin(), mft_runs_.end(), [](const Run& x, const Run& y) { return x.Vcn < y.Vcn; });
      RecordHeader h;
      if (!ReadRecord(number, extension.data(), why) ||
          ApplyFixups(extension.data(), size) != RecordState::Good || !ParseHeader(extension.data(), size, h) ||
          RecordOf(h.BaseReference) != 0) {
        why = "an extension record of the NTFS master file table is damaged";
        return false;
      }
      AttributeCursor more(extension.data(), h);
      while (more.Next(a))
        if (a.Type == kData && a.NameLength == 0 && a.NonResident &&
            !DecodeRuns(a.Runs, a.RunsLength, a.LowestVcn, geometry_.TotalClusters, mft_runs_, kMaxRuns)) {
          why = "the runs of the NTFS master file table are damaged";
          return false;
        }
    }
    p += length;
  }
  // The runs must follow one another from the first cluster on, without
  // overlap; the table ends where they end.
  std::sort(mft_runs_.begin(), mft_runs_.end(), [](const Run& x, const Run& y) { return x.Vcn < y.Vcn; });
  uint64_t next = 0;
  for (const Run& r : mft_runs_) {
    if (r.Vcn != next) {
      why = "the runs of the NTFS master file table leave gaps or overlap";
      return false;
    }
    next = r.Vcn + r.Length;
  }
  record_count_ = std::min<uint64_t>(record_count_, next * geometry_.ClusterSize / size);
  if (record_count_ <= kFirstUserRecord) {
    why = "the NTFS master file table is too short";
    return false;
  }
  return true;
}

// The table's $BITMAP says which records are in use: what the progress
// counts up to, and which chunks need not be read at all.
void NtfsReader::LoadBitmap() {
  std::vector<uint8_t> record(geometry_.RecordSize);
  std::string error;
  RecordHeader h;
  if (!ReadRecord(0, record.data(), error) || ApplyFixups(record.data(), record.size()) != RecordState::Good ||
      !ParseHeader(record.data(), record.size(), h))
    return;
  AttributeCursor cursor(record.data(), h);
  Attribute a;
  while (cursor.Next(a)) {
    if (a.Type != kBitmap || a.NameLength != 0) continue;
    const uint64_t need = (record_count_ + 7) / 8;
    // A bitmap shorter than the table leaves the rest unknown: read it all.
    if ((a.NonResident ? a.DataSize : a.ValueLength) < need || !ReadStream(a, need + 65536, bitmap_, error)) {
      bitmap_.clear();
      return;
    }
    bitmap_.resize(need);
    if (record_count_ % 8) bitmap_.back() &= static_cast<uint8_t>((1u << (record_count_ % 8)) - 1);
    in_use_ = 0;
    for (uint8_t byte : bitmap_) in_use_ += std::popcount(byte);
    return;
  }
}

bool NtfsReader::InBitmap(uint64_t number) const {
  return bitmap_.empty() || (bitmap_[number / 8] >> (number % 8)) & 1;
}

uint32_t NtfsReader::OwnerOfSid(std::string_view sid, volume::VolumeSink* sink) {
  if (sid.empty()) return 0;
  // Files met one after the other mostly have the same owner.
  if (last_owner_ != 0 && sid == std::string_view(sid_key_)) return last_owner_;
  sid_key_.assign(sid);
  auto [it, added] = owner_of_sid_.try_emplace(sid_key_, static_cast<uint32_t>(owner_names_.size()));
  if (added) {
    std::string name = lookup_ ? lookup_(sid) : std::string();
    if (name.empty()) name = WellKnownSidName(sid);
    if (name.empty()) name = SidText(sid);
    owner_names_.push_back(std::move(name));
    if (sink) sink->OwnerName(it->second, owner_names_.back());
  }
  last_owner_ = it->second;
  return it->second;
}

// A system file's record, read whole and checked; false when it cannot be
// used (what it would give is then done without).
bool NtfsReader::ReadSystemRecord(uint64_t number, std::vector<uint8_t>& record, RecordHeader& h) {
  record.resize(geometry_.RecordSize);
  std::string error;
  return ReadRecord(number, record.data(), error) &&
         ApplyFixups(record.data(), record.size()) == RecordState::Good &&
         ParseHeader(record.data(), record.size(), h) && h.InUse();
}

// The descriptors in $Secure:$SDS, each read once: owners by security id.
// A volume whose descriptors cannot be read reports no owners.
void NtfsReader::LoadOwners() {
  std::vector<uint8_t> record;
  std::string error;
  RecordHeader h;
  if (!ReadSystemRecord(kSecureRecord, record, h)) return;
  AttributeCursor cursor(record.data(), h);
  Attribute a;
  while (cursor.Next(a)) {
    if (a.Type != kData || !NameIs(a, "$SDS") || !a.NonResident || a.LowestVcn != 0) continue;
    std::vector<Run> runs;
    if (!DecodeRuns(a.Runs, a.RunsLength, 0, geometry_.TotalClusters, runs, kMaxRuns)) return;
    const uint64_t size = std::min(a.DataSize, kMaxDescriptors);
    std::vector<uint8_t> block(kDescriptorBlock);
    // Every other block is the mirror of the one before it.
    for (uint64_t at = 0; at < size; at += 2 * kDescriptorBlock) {
      const size_t length = static_cast<size_t>(std::min<uint64_t>(kDescriptorBlock, size - at));
      if (!ReadRuns(runs, at, block.data(), length, error)) return;
      ForEachDescriptor(block.data(), length, [&](uint32_t id, const uint8_t* descriptor, size_t bytes) {
        const uint32_t owner = OwnerOfSid(OwnerSid(descriptor, bytes), nullptr);
        if (owner) owner_of_security_id_.emplace(id, owner);
      });
    }
    return;
  }
}

// The owner of the file in facts_: by its security id, else from a
// descriptor of its own; 0 when neither can be read.
uint32_t NtfsReader::OwnerOf(uint64_t number, volume::VolumeSink& sink) {
  if (facts_.SecurityId) {
    auto it = owner_of_security_id_.find(facts_.SecurityId);
    if (it != owner_of_security_id_.end()) return it->second;
  }
  if (!facts_.HasDescriptor) return 0;
  const Attribute& d = facts_.Descriptor;
  if (!d.NonResident) return OwnerOfSid(OwnerSid(d.Value, d.ValueLength), &sink);
  // Read ahead with the table (see PrefetchOwners), or read now.
  while (prefetched_ != prefetched_end_ && prefetched_->Record < number) ++prefetched_;
  if (prefetched_ != prefetched_end_ && prefetched_->Record == number && prefetched_->Runs == d.Runs)
    return OwnerOfSid(prefetched_->Sid, &sink);
  std::string error;
  if (!ReadStream(d, kMaxDescriptor, descriptor_, error)) return 0;
  return OwnerOfSid(OwnerSid(descriptor_.data(), descriptor_.size()), &sink);
}

// The volume's upper-case table: the order of its folders' listings. A
// volume whose table cannot be read is listed as if it had the ASCII one.
void NtfsReader::LoadUpcase() {
  std::vector<uint8_t> record;
  std::string error;
  RecordHeader h;
  if (!ReadSystemRecord(kUpcaseRecord, record, h)) return;
  AttributeCursor cursor(record.data(), h);
  Attribute a;
  while (cursor.Next(a)) {
    if (a.Type != kData || a.NameLength != 0) continue;
    std::vector<uint8_t> table;
    if (ReadStream(a, 2 * 65536, table, error)) collation_ = NameCollation(table);
    return;
  }
}

bool NtfsReader::LiveFolder(uint64_t reference) const {
  const uint64_t parent = RecordOf(reference);
  if (parent >= record_count_ || !((folder_live_[parent / 8] >> (parent % 8)) & 1)) return false;
  // A reference without a sequence number (old volumes) is not checked.
  return SequenceOf(reference) == 0 || SequenceOf(reference) == folder_sequence_[parent];
}

void NtfsReader::ReportName(uint64_t file, uint64_t number_now, const NameRef& n, volume::VolumeSink& sink) {
  const uint64_t parent = RecordOf(n.Parent);
  // The root's name for itself, and names inside the system's folders.
  if (parent == file || InSystemFolder(parent) || parent >= record_count_) return;
  if (parent < number_now) {
    if (!LiveFolder(n.Parent)) return;
    name_.clear();
    AppendUtf8(n.Utf16, n.Length, name_);
    sink.Name(file, parent, name_);
    return;
  }
  const size_t offset = deferred_names_.size();
  AppendUtf8(n.Utf16, n.Length, deferred_names_);
  deferred_.push_back({file, n.Parent, static_cast<uint32_t>(offset),
                       static_cast<uint32_t>(deferred_names_.size() - offset)});
}

// The attributes of a file whose record ran out of room lie in extension
// records its attribute list names: the names and the data stream's sizes
// are gathered from them.
bool NtfsReader::LoadExtensions(uint64_t number, uint16_t sequence, std::string& error) {
  const Attribute& list_attribute = facts_.AttributeList;
  const uint8_t* list = list_attribute.Value;
  size_t list_size = list_attribute.ValueLength;
  if (list_attribute.NonResident) {
    if (!ReadStream(list_attribute, kMaxAttributeList, list_, error)) return false;
    list = list_.data();
    list_size = list_.size();
  }
  extension_numbers_.clear();
  for (size_t p = 0; p + 0x1A <= list_size;) {
    const uint8_t* e = list + p;
    const uint16_t length = Le16(e + 4);
    if (length < 0x1A || length > list_size - p) {
      error = "malformed attribute list";
      return false;
    }
    const uint32_t type = Le32(e);
    const uint64_t record = RecordOf(Le64(e + 0x10));
    const bool wanted = type == kFileName || type == kReparsePoint || type == kStandardInformation ||
                        type == kSecurityDescriptor ||
                        (type == kData && e[6] == 0 && Le64(e + 8) == 0);
    if (wanted && record != number &&
        std::find(extension_numbers_.begin(), extension_numbers_.end(), record) == extension_numbers_.end()) {
      if (extension_numbers_.size() >= kMaxExtensions) {
        error = "attribute list naming too many records";
        return false;
      }
      extension_numbers_.push_back(record);
    }
    p += length;
  }
  if (extensions_.size() < extension_numbers_.size()) extensions_.resize(extension_numbers_.size());
  for (size_t i = 0; i < extension_numbers_.size(); ++i) {
    std::vector<uint8_t>& record = extensions_[i];
    record.resize(geometry_.RecordSize);
    RecordHeader h;
    if (!ReadRecord(extension_numbers_[i], record.data(), error)) return false;
    if (ApplyFixups(record.data(), record.size()) != RecordState::Good ||
        !ParseHeader(record.data(), record.size(), h) || !h.InUse() || RecordOf(h.BaseReference) != number ||
        (SequenceOf(h.BaseReference) != 0 && SequenceOf(h.BaseReference) != sequence) ||
        !CollectAttributes(record.data(), h, facts_)) {
      error = "extension record " + std::to_string(extension_numbers_[i]) + " is damaged";
      return false;
    }
  }
  return true;
}

bool NtfsReader::Process(uint64_t number, uint8_t* record, RecordState state, volume::VolumeSink& sink,
                         std::string& error) {
  const size_t size = geometry_.RecordSize;
  if (state == RecordState::Unused) return true;
  RecordHeader h;
  bool sound = state == RecordState::Good && ParseHeader(record, size, h) &&
               (!h.HasNumber || h.Number == static_cast<uint32_t>(number));
  if (!sound) {
    // A record Windows was writing as it was read: read it once more.
    if (!ReadRecord(number, record, error)) return false;
    state = ApplyFixups(record, size);
    sound = state == RecordState::Good && ParseHeader(record, size, h) &&
            (!h.HasNumber || h.Number == static_cast<uint32_t>(number));
  }
  if (!sound) {
    const bool claimed = bitmap_.empty() ? state != RecordState::Unused && (Le16(record + 0x16) & 1)
                                         : InBitmap(number);
    if (!claimed) return true;
    error = "record " + std::to_string(number) + " of the master file table is damaged";
    return false;
  }
  // Free (the bitmap has the last word), or part of another file.
  if (!h.InUse() || !InBitmap(number) || h.BaseReference != 0) return true;
  if (number < kFirstUserRecord && number != kRootRecord) return true;
  facts_.Clear();
  if (!CollectAttributes(record, h, facts_)) {
    error = "record " + std::to_string(number) + " of the master file table is damaged";
    return false;
  }
  if (facts_.HasAttributeList && !LoadExtensions(number, h.Sequence, error)) {
    error = "record " + std::to_string(number) + " of the master file table: " + error;
    return false;
  }
  const bool folder = h.Directory();
  if (folder) {
    folder_sequence_[number] = h.Sequence;
    folder_live_[number / 8] |= static_cast<uint8_t>(1u << (number % 8));
  }
  uint32_t names = 0, listed = 0;
  for (const NameRef& n : facts_.Names) {
    if (IsAlias(n)) continue;
    ++names;
    listed += number == kRootRecord || !InSystemFolder(RecordOf(n.Parent));
  }
  // Reachable by no name a listing shows ($Extend's files, reserved records).
  if (listed == 0) return true;

  platform::DirectoryEntry e;
  e.Attributes = facts_.FileAttributes | (folder ? kFileDirectory : 0) | (facts_.Reparse ? kFileReparsePoint : 0);
  const bool link = (e.Attributes & kFileReparsePoint) != 0;
  e.IsFolder = folder && !link;
  e.Size = folder ? 0 : static_cast<int64_t>(facts_.DataSize);
  e.AllocatedSize = folder ? 0 : static_cast<int64_t>(facts_.OnDisk);
  e.CreatedTime = UnixSeconds(facts_.Created);
  e.ModifiedTime = UnixSeconds(facts_.Modified);
  e.AccessedTime = UnixSeconds(facts_.Accessed);
  e.ChangedNs = platform::ChangedStamp(StampNanoseconds(facts_.Modified), StampNanoseconds(facts_.Changed));
  e.OwnerId = OwnerOf(number, sink);
  e.LinkCount = names;
  e.Id = {geometry_.Serial & 0xFFFFFFFF, number};
  sink.File(number, e);
  for (const NameRef& n : facts_.Names)
    if (!IsAlias(n)) ReportName(number, number, n, sink);
  return true;
}

void NtfsReader::PrefetchOwners(uint64_t first, uint64_t count, uint8_t* records, uint8_t* states,
                                std::vector<PrefetchedOwner>& owners) {
  const uint32_t size = geometry_.RecordSize;
  owners.clear();
  std::vector<uint8_t> bytes;
  std::string error;
  for (uint64_t i = 0; i < count; ++i) {
    uint8_t* record = records + i * size;
    const RecordState state = ApplyFixups(record, size);
    states[i] = static_cast<uint8_t>(state);
    RecordHeader h;
    if (state != RecordState::Good || !ParseHeader(record, size, h) ||
        (h.HasNumber && h.Number != static_cast<uint32_t>(first + i)) || !h.InUse() || h.BaseReference != 0 ||
        !InBitmap(first + i))
      continue;
    // What OwnerOf looks at: a security id known from $Secure, else a
    // descriptor of the file's own. Attributes lie in the order of their
    // types: a first look at their headers stops past the descriptor's.
    bool outside = false;
    for (uint32_t at = h.FirstAttribute; at + 16 <= h.BytesInUse;) {
      const uint32_t type = Le32(record + at), length = Le32(record + at + 4);
      if (type > kSecurityDescriptor || length < 16 || length > h.BytesInUse - at) break;
      outside = type == kSecurityDescriptor && record[at + 8] != 0;
      at += length;
    }
    if (!outside) continue;
    uint32_t security_id = 0;
    Attribute a, descriptor;
    bool has_descriptor = false;
    AttributeCursor cursor(record, h);
    while (cursor.Next(a)) {
      if (a.Type == kStandardInformation && !a.NonResident && a.ValueLength >= 0x38)
        security_id = Le32(a.Value + 0x34);
      else if (a.Type == kSecurityDescriptor) {
        has_descriptor = true;
        descriptor = a;
      }
    }
    if (!has_descriptor || !descriptor.NonResident ||
        (security_id && owner_of_security_id_.count(security_id)))
      continue;
    PrefetchedOwner& owner = owners.emplace_back();
    owner.Record = first + i;
    owner.Runs = descriptor.Runs;
    if (ReadStream(descriptor, kMaxDescriptor, bytes, error)) owner.Sid.assign(OwnerSid(bytes.data(), bytes.size()));
  }
}

bool NtfsReader::AnyInUse(uint64_t first, uint64_t count) const {
  if (bitmap_.empty()) return true;
  for (uint64_t n = first; n < first + count;) {
    if (n % 8 == 0 && n + 8 <= first + count) {
      if (bitmap_[n / 8]) return true;
      n += 8;
    } else {
      if (InBitmap(n)) return true;
      ++n;
    }
  }
  return false;
}

namespace {
// The table goes through three stages a chunk at a time: a thread reads it
// (the device's time cold, the copy out of the page cache warm), a few
// threads apply its records' fix-ups and read the security descriptors that
// lie outside their records (PrefetchOwners: a seek each cold, several at
// once), and the parser takes the chunks last, in order. Each works on
// another chunk, so the sequential read, the scattered reads and the
// parsing overlap and the parser never waits on a read of its own.
class ChunkQueue {
 public:
  struct Chunk {
    uint64_t Sequence = 0;  // its place among the chunks read
    uint64_t First = 0, Count = 0;
    std::vector<uint8_t> Bytes;
    std::vector<uint8_t> States;  // each record's RecordState, its fix-ups applied
    std::vector<NtfsReader::PrefetchedOwner> Owners;
  };
  // Where a chunk stands: free, read, or ready to be parsed.
  enum Stage { kFree, kRead, kReady, kStages };
  ChunkQueue(size_t slots, size_t records, size_t record_size) {
    for (size_t i = 0; i < slots; ++i) {
      Chunk& c = chunks_[kFree].emplace_back();
      c.Bytes.resize(records * record_size);
      c.States.resize(records);
    }
  }
  // The next chunk at `stage`: free or read in the order they were put
  // there, ready in the order they were read; false once none will come
  // (the stage's producers finished, or the parsing stopped).
  bool Take(Stage stage, Chunk& out) {
    std::unique_lock lock(mutex_);
    std::deque<Chunk>& at = chunks_[stage];
    auto next = at.end();
    changed_[stage].wait(lock, [&] {
      next = stage != kReady ? at.begin()
                             : std::find_if(at.begin(), at.end(), [&](const Chunk& c) { return c.Sequence == ready_; });
      return stop_ || next != at.end() || (finished_[stage] && at.empty());
    });
    if (stop_ || next == at.end()) return false;
    out = std::move(*next);
    at.erase(next);
    if (stage == kReady) ++ready_;
    return true;
  }
  void Put(Stage stage, Chunk&& chunk) {
    std::lock_guard lock(mutex_);
    chunks_[stage].push_back(std::move(chunk));
    // Each stage has one kind of taker: one of them is enough (the parser
    // alone takes ready chunks, whichever came).
    if (stage == kReady)
      changed_[stage].notify_all();
    else
      changed_[stage].notify_one();
  }
  // No more chunks will be put at `stage`; `error` says why when it was
  // cut short.
  void Finish(Stage stage, const std::string& error) {
    std::lock_guard lock(mutex_);
    finished_[stage] = true;
    if (error_.empty()) error_ = error;
    changed_[stage].notify_all();
  }
  std::string Error() {
    std::lock_guard lock(mutex_);
    return error_;
  }
  void Stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    for (std::condition_variable& c : changed_) c.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_[kStages];  // by the stage that got a chunk
  std::deque<Chunk> chunks_[kStages];
  bool finished_[kStages] = {};
  uint64_t ready_ = 0;  // the sequence of the chunk to parse next
  bool stop_ = false;
  std::string error_;
};
}  // namespace

bool NtfsReader::Read(volume::VolumeSink& sink, std::string& error) {
  const uint32_t size = geometry_.RecordSize;
  sink.RecordsInUse(bitmap_.empty() ? record_count_ : in_use_);
  for (size_t id = 1; id < owner_names_.size(); ++id) sink.OwnerName(static_cast<uint32_t>(id), owner_names_[id]);
  folder_sequence_.assign(record_count_, 0);
  folder_live_.assign((record_count_ + 7) / 8, 0);
  deferred_.clear();
  deferred_names_.clear();
  const uint64_t per_chunk = std::min<uint64_t>(std::max<uint64_t>(1, kChunk / size), record_count_);
  // A chunk for the reading, one for each fetching thread and the parser,
  // and one more for the reading to go on while those are busy.
  ChunkQueue queue(kFetchers + 3, per_chunk, size);
  std::thread reading([&] {
    std::string failed;
    uint64_t sequence = 0;
    for (uint64_t first = 0; first < record_count_; first += per_chunk) {
      const uint64_t count = std::min(per_chunk, record_count_ - first);
      // Whole chunks of free records are not read at all.
      if (!AnyInUse(first, count)) continue;
      ChunkQueue::Chunk chunk;
      if (!queue.Take(ChunkQueue::kFree, chunk)) break;
      chunk.Sequence = sequence++;
      chunk.First = first;
      chunk.Count = count;
      if (!ReadRuns(mft_runs_, first * size, chunk.Bytes.data(), count * size, failed)) {
        failed = "cannot read the master file table: " + failed;
        break;
      }
      queue.Put(ChunkQueue::kRead, std::move(chunk));
    }
    queue.Finish(ChunkQueue::kRead, failed);
  });
  std::atomic<size_t> fetching_left{kFetchers};
  std::vector<std::thread> fetching;
  for (size_t f = 0; f < kFetchers; ++f)
    fetching.emplace_back([&] {
      ChunkQueue::Chunk chunk;
      while (queue.Take(ChunkQueue::kRead, chunk)) {
        PrefetchOwners(chunk.First, chunk.Count, chunk.Bytes.data(), chunk.States.data(), chunk.Owners);
        queue.Put(ChunkQueue::kReady, std::move(chunk));
      }
      if (--fetching_left == 0) queue.Finish(ChunkQueue::kReady, "");
    });
  bool ok = true;
  uint64_t seen = 0;
  ChunkQueue::Chunk chunk;
  while (ok && queue.Take(ChunkQueue::kReady, chunk)) {
    prefetched_ = chunk.Owners.data();
    prefetched_end_ = chunk.Owners.data() + chunk.Owners.size();
    for (uint64_t i = 0; i < chunk.Count && ok; ++i) {
      ok = Process(chunk.First + i, chunk.Bytes.data() + i * size, static_cast<RecordState>(chunk.States[i]), sink,
                   error);
      seen += InBitmap(chunk.First + i);
    }
    prefetched_ = prefetched_end_ = nullptr;
    queue.Put(ChunkQueue::kFree, std::move(chunk));
    sink.Progress(seen);
  }
  queue.Stop();
  reading.join();
  for (std::thread& t : fetching) t.join();
  if (ok) error = queue.Error();
  if (!ok || !error.empty()) return false;
  for (const Deferred& d : deferred_)
    if (LiveFolder(d.Parent))
      sink.Name(d.File, RecordOf(d.Parent), std::string_view(deferred_names_).substr(d.Offset, d.Length));
  deferred_.clear();
  deferred_names_.clear();
  deferred_.shrink_to_fit();
  deferred_names_.shrink_to_fit();
  return true;
}

}  // namespace ntfs
