#include "scan/duplicates/hash_cache.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/platform.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

// The file: this magic line, the time the run that wrote it began (in
// nanoseconds since 1970), the folder's length and bytes, the number of
// entries, the entries of kRecordBytes, and a 64-bit XXH3 of all before it.
// Numbers are little-endian.
constexpr char kMagic[16] = "Tarvelo hashes2";
// The form before entries were stamped with the change time: read as empty,
// so each file is read once more.
constexpr char kMagicWithoutChangeTime[16] = "Tarvelo hashes1";
constexpr size_t kRecordBytes = 8 * 9;
// Bigger than the cache of 15 million files: not a cache this program wrote.
constexpr int64_t kMaxFileBytes = int64_t{1} << 30;
// The coarsest steps in which file systems keep times (FAT's two seconds):
// a file written within them of the run that hashed it may have been
// written again after it was read, without another stamp.
constexpr int64_t kTimeStepNs = int64_t{2} * 1000000000;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void PutU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint64_t GetU64(const char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

// The cache file's bytes: a regular file of a bounded size, a link never
// followed (nor a pipe or a device read). False with the cause.
bool ReadCacheFile(const std::string& file, std::string& data, std::string& cause) {
  platform::ContentReader reader;
  if (!reader.Open(file, true, cause)) return false;
  const int64_t size = reader.Stamp().Size;
  if (size > kMaxFileBytes) {
    cause = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB, not a hash cache";
    return false;
  }
  data.resize(static_cast<size_t>(size));
  const int64_t read = reader.ReadAt(0, data.data(), data.size(), cause);
  if (read < 0) return false;
  if (read != size) {
    cause = "changed while read";
    return false;
  }
  return true;
}

}  // namespace

namespace {

uint64_t HashOf(const platform::FileStamp& s) {
  const uint64_t words[4] = {s.Device, s.Inode, static_cast<uint64_t>(s.Size), static_cast<uint64_t>(s.ChangedNs)};
  return XXH3_64bits(words, sizeof words);
}

bool StampBefore(const platform::FileStamp& a, const platform::FileStamp& b) {
  if (a.Device != b.Device) return a.Device < b.Device;
  if (a.Inode != b.Inode) return a.Inode < b.Inode;
  if (a.Size != b.Size) return a.Size < b.Size;
  return a.ChangedNs < b.ChangedNs;
}

}  // namespace

std::string THashCache::Load(const std::string& file, const std::string& folder) {
  ForgetLoaded();
  FFileCount = 0;
  // Before any file of this run is read.
  FStartedNs = NowNs();
  if (!platform::FileExists(file) && platform::NotRegularFile(file).empty()) return "";
  std::string data, cause;
  if (!ReadCacheFile(file, data, cause)) return cause;
  if (data.size() >= sizeof kMagicWithoutChangeTime &&
      std::memcmp(data.data(), kMagicWithoutChangeTime, sizeof kMagicWithoutChangeTime) == 0)
    return "";
  const size_t head = sizeof kMagic + 16;
  if (data.size() < head + 16 || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0)
    return "not a hash cache of this version";
  const size_t body = data.size() - 8;
  if (XXH3_64bits(data.data(), body) != GetU64(data.data() + body)) return "damaged (its checksum does not match)";
  const auto written = static_cast<int64_t>(GetU64(data.data() + sizeof kMagic));
  const uint64_t folder_length = GetU64(data.data() + sizeof kMagic + 8);
  if (folder_length > body - head - 8) return "damaged (its length does not match)";
  if (data.compare(head, folder_length, folder) != 0) return "";  // another folder's: start afresh
  const size_t at = head + folder_length;
  const uint64_t count = GetU64(data.data() + at);
  if (count > (body - at - 8) / kRecordBytes || at + 8 + count * kRecordBytes != body)
    return "damaged (its length does not match)";
  FLoaded.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    const char* r = data.data() + at + 8 + i * kRecordBytes;
    platform::FileStamp s;
    s.Device = GetU64(r);
    s.Inode = GetU64(r + 8);
    s.Size = static_cast<int64_t>(GetU64(r + 16));
    s.ChangedNs = static_cast<int64_t>(GetU64(r + 24));
    // Changed in the steps of time around the run that read it (or later,
    // by a clock ahead): it may have changed after it was read without
    // another stamp. Unknown, read again.
    if (s.ChangedNs >= written - kTimeStepNs) continue;
    TCachedHashes h;
    h.FullKnown = GetU64(r + 32) & 1;
    h.Edge = {GetU64(r + 40), GetU64(r + 48)};
    h.Full = {GetU64(r + 56), GetU64(r + 64)};
    FLoaded.emplace_back(s, h);
  }
  FFileCount = count;
  Index();
  return "";
}

void THashCache::Index() {
  // At most half the slots taken: a search ends at a free slot soon.
  size_t slots = 16;
  while (slots < 2 * FLoaded.size()) slots *= 2;
  FSlots.assign(slots, 0);
  for (size_t i = 0; i < FLoaded.size(); ++i) {
    size_t at = HashOf(FLoaded[i].first) & (slots - 1);
    while (FSlots[at] != 0 && !(FLoaded[FSlots[at] - 1].first == FLoaded[i].first)) at = (at + 1) & (slots - 1);
    if (FSlots[at] == 0) FSlots[at] = static_cast<uint32_t>(i + 1);
  }
}

void THashCache::Unique() {
  // One search keeps each file once: there is nothing to sort out.
  if (!FRemembered || FUnique == FKept.size()) return;
  // Of two entries of one file the one that knows the whole content's hash.
  auto before = [](const auto& a, const auto& b) {
    if (!(a.first == b.first)) return StampBefore(a.first, b.first);
    return a.second.FullKnown && !b.second.FullKnown;
  };
  std::sort(FKept.begin() + static_cast<std::ptrdiff_t>(FUnique), FKept.end(), before);
  std::inplace_merge(FKept.begin(), FKept.begin() + static_cast<std::ptrdiff_t>(FUnique), FKept.end(), before);
  FKept.erase(std::unique(FKept.begin(), FKept.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              FKept.end());
  FUnique = FKept.size();
}

void THashCache::ForgetLoadedFrom(int64_t size) {
  std::vector<std::pair<platform::FileStamp, TCachedHashes>> smaller;
  for (const auto& entry : FLoaded)
    if (entry.first.Size < size) smaller.push_back(entry);
  ForgetLoaded();
  FLoaded = std::move(smaller);
}

size_t THashCache::KeptCount() {
  Unique();
  return FKept.size();
}

void THashCache::Remember() {
  FRemembered = true;
  const size_t before = FLoaded.size();
  for (const auto& kept : FKept)
    if (!Find(kept.first)) FLoaded.push_back(kept);
  if (FLoaded.size() != before) Index();
}

const TCachedHashes* THashCache::Find(const platform::FileStamp& stamp) const {
  if (FSlots.empty()) return nullptr;
  const size_t mask = FSlots.size() - 1;
  for (size_t at = HashOf(stamp) & mask; FSlots[at] != 0; at = (at + 1) & mask)
    if (FLoaded[FSlots[at] - 1].first == stamp) return &FLoaded[FSlots[at] - 1].second;
  return nullptr;
}

void THashCache::Keep(const platform::FileStamp& stamp, const TCachedHashes& hashes) {
  FKept.emplace_back(stamp, hashes);
}

void THashCache::Save(const std::string& file, const std::string& folder) {
  Unique();
  std::string out(kMagic, sizeof kMagic);
  out.reserve(sizeof kMagic + 32 + folder.size() + FKept.size() * kRecordBytes);
  PutU64(out, static_cast<uint64_t>(FStartedNs != 0 ? FStartedNs : NowNs()));
  PutU64(out, folder.size());
  out += folder;
  PutU64(out, FKept.size());
  for (const auto& [s, h] : FKept) {
    PutU64(out, s.Device);
    PutU64(out, s.Inode);
    PutU64(out, static_cast<uint64_t>(s.Size));
    PutU64(out, static_cast<uint64_t>(s.ChangedNs));
    PutU64(out, h.FullKnown ? 1 : 0);
    PutU64(out, h.Edge.Low);
    PutU64(out, h.Edge.High);
    PutU64(out, h.Full.Low);
    PutU64(out, h.Full.High);
  }
  PutU64(out, XXH3_64bits(out.data(), out.size()));
  const size_t slash = file.find_last_of(platform::kPathDelim);
  if (slash != std::string::npos) platform::CreateDirectories(file.substr(0, slash));
  // What an interrupted write left; the name itself is replaced, whatever
  // it is (a link is not followed, nothing is written into a pipe).
  platform::RemoveStrayTemporaries(file);
  platform::WriteFileAtomically(file, out, platform::NameRule::kReplaceName);
}

THashCacheReading::THashCacheReading(std::string file, std::string folder)
    : FFile(std::move(file)), FFolder(std::move(folder)) {
  try {
    FRead = std::async(std::launch::async, [file = FFile, folder = FFolder] {
      TRead read;
      read.Problem = read.Cache.Load(file, folder);
      return read;
    });
  } catch (const std::system_error&) {
    // No thread to spare: the cache is read when taken.
  }
}

std::string THashCacheReading::Take(const std::string& file, const std::string& folder, THashCache& cache) {
  if (!FRead.valid() || file != FFile || folder != FFolder) return cache.Load(file, folder);
  TRead read = FRead.get();
  cache = std::move(read.Cache);
  return read.Problem;
}
