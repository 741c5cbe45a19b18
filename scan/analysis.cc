#include "scan/analysis.h"

#include <algorithm>
#include <array>
#include <bit>
#include <exception>
#include <thread>
#include <utility>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/settings.h"
#include "config/system_global.h"
#include "config/utility.h"
#include "platform/platform.h"
#include "scan/entry_analysis.h"
#include "scan/file_extensions.h"
#include "scan/scan_details.h"
#include "scan/scan_engine.h"
#include "util/log.h"
#include "util/saturating.h"
#include "util/text.h"

TFileObject RootCopy(const TFileObject& e, uint16_t category) {
  TFileObject copy = e;
  ScanResult->ClearTimesOfDay(copy);
  copy.FileCategory = category;
  copy.Temp = false;
  return copy;
}

TFileObject RootCopy(const TFileObject& e) {
  return RootCopy(e, static_cast<uint16_t>(
                         ExtensionTable->GetExtensionCategoryID(ExtensionOf(ScanResult->NameOf(e))).RawCategory));
}

void ResetScanStatistics() {
  ScanResult->ExtensionSpread.fill({});
  ScanResult->FileAttributes.fill({});
  ScanResult->Magnitude.fill({});
  if (ExtensionTable) ExtensionTable->ResetStatistics();
  ScanResult->FileCount = 0;
  ScanResult->FolderCount = 0;
  ScanResult->TotalSize = 0;
  ScanResult->TotalSizeOD = 0;
  ScanResult->Users.clear();
  ScanResult->ClearEntries();
  ScanResult->RootFolders.clear();
  if (SystemInfo) SystemInfo->FolderStructure.clear();
  TRootFoldersData root;
  root.Name = platform::PathDelimStr();
  ScanResult->RootFolders.push_back(root);
}

bool TQuorvaneScan::Analyse() {
  TEntryList& files = ScanResult->Files;
  const TFolderList& folders = ScanResult->Folders;
  LogDebug("Analysis started. Found " + std::to_string(files.size()) + " objects, and " +
           std::to_string(folders.size()) + " folders");
  bool result = true;
  if (FWalkAnalysis) {
    // The entries were analysed as the walk made them; the entries of the
    // scanned folder, the first ones, get their copies now.
    for (size_t i = 0; i < FWalkRootEntries && i < files.size(); ++i)
      if (files[i].FilePathIndex == 0) TEntryAnalysis::AddRoot(files[i]);
    result = FWalkAnalysisOk;
    FWalkAnalysis.reset();
  } else {
    TEntryAnalysis analysis(*this);
    for (TFileObject& e : files)
      if (analysis.Add(e, result)) TEntryAnalysis::AddRoot(e);
  }
  LogDebug("Analysis finished");
  return result;
}

bool TQuorvaneScan::AnalyseData(bool /*cleardata*/) {
  LogDebug("Analysis 2 started");
  std::vector<TRootFoldersData>& tops = ScanResult->RootFolders;
  try {
    if (tops.empty()) {
      TRootFoldersData root;
      root.Name = platform::PathDelimStr();
      tops.push_back(root);
    }
    // Each file is credited to the top-level folder it lies under, as the
    // walk numbered it; entry 0 takes the files of the scanned folder itself.
    for (const TFileObject& e : ScanResult->Files) {
      if (e.IsFolder()) continue;
      const int32_t root = ScanResult->RootFolderOf(e);
      size_t top = root > 0 && static_cast<size_t>(root) < tops.size() ? static_cast<size_t>(root) : 0;
      ++tops[top].Data[0];
      tops[top].Data[1] = SaturatingAdd(tops[top].Data[1], TScanDetails::CountedSize(e));
    }
  } catch (const std::exception&) {
    TUtility::WriteLnOut(LanguageText(lt::kErrorHeading));
    TUtility::WriteLnOut(LanguageText(lt::kRootFolderError));
    TUtility::WriteLnOut("");
  }
  // The tables of top-level folders come in the same order on every run.
  ScanResult->SortRootFoldersByName();
  if (!(Settings && Settings->Optimisations.GetUserDetails)) {
    TUserData placeholder;
    placeholder.Name = LanguageText(lt::kOwnerNotSpecified);
    placeholder.Data[0] = ScanResult->FileCount;
    placeholder.Data[1] = ScanResult->TotalSize;
    ScanResult->Users.push_back(std::move(placeholder));
  }
  LogDebug("Analysis 2 finished");
  return true;
}

namespace {

#if defined(__GNUC__) || defined(__clang__)
#define TARVELO_PREFETCH(address) __builtin_prefetch(address)
#else
#define TARVELO_PREFETCH(address) ((void)0)
#endif

// The positions of the entries in ascending size order: an LSD radix sort of
// the positions over the bits the sizes actually use, the sizes read through
// the positions (8 bytes a entry beside the list, not a copy of the keys).
// Stable.
std::vector<uint32_t> SizeOrderOf(const TEntryList& files) {
  const size_t n = files.size();
  std::vector<uint32_t> order(n);
  int64_t lowest = 0, highest = 0;
  for (size_t i = 0; i < n; ++i) {
    order[i] = static_cast<uint32_t>(i);
    // Read into a value: std::min would bind a reference to the packed,
    // possibly misaligned field.
    const int64_t size = files[i].FileSize;
    lowest = i ? std::min(lowest, size) : size;
    highest = i ? std::max(highest, size) : size;
  }
  const uint64_t span = static_cast<uint64_t>(highest) - static_cast<uint64_t>(lowest);
  auto key = [&](uint32_t at) { return static_cast<uint64_t>(files[at].FileSize) - static_cast<uint64_t>(lowest); };
  // As few passes as digits of at most 12 bits allow, the bits shared out
  // evenly (34 bits of sizes: three passes of 12, not four of 11); a pass
  // whose digit is the same for every entry moves nothing and is skipped.
  constexpr int kMostDigitBits = 12;
  const int bits = std::bit_width(span);
  const int passes = (bits + kMostDigitBits - 1) / kMostDigitBits;
  const int digit = passes ? (bits + passes - 1) / passes : 0;
  const uint64_t mask = (uint64_t{1} << digit) - 1;
  // The counts of every pass in one sweep: they do not depend on the order.
  const size_t row = static_cast<size_t>(mask) + 2;
  std::vector<size_t> counts(static_cast<size_t>(passes) * row, 0);
  if (passes > 0)
    for (size_t i = 0; i < n; ++i) {
      const uint64_t k = key(static_cast<uint32_t>(i));
      for (int p = 0; p < passes; ++p) ++counts[p * row + ((k >> (p * digit)) & mask) + 1];
    }
  std::vector<uint32_t> other;
  for (int p = 0; p < passes; ++p) {
    const int shift = p * digit;
    size_t* start = &counts[p * row];
    if (start[((key(order[0]) >> shift) & mask) + 1] == n) continue;
    if (other.empty()) other.resize(n);
    for (size_t b = 0; b <= mask; ++b) start[b + 1] += start[b];
    for (uint32_t at : order) other[start[(key(at) >> shift) & mask]++] = at;
    order.swap(other);
  }
  return order;
}


// Sorts the entries in place by (size, name offset): while the names lie
// in walk order, the same order as a stable sort by size, without the 8
// bytes an entry of the positions. An MSD radix sort (each level moves the
// entries of a range into the buckets of one digit), the digits those of
// the size and then of the name offset; small ranges are sorted through a
// small scratch copy.
//
// The first digit, when the sizes need more than one, is the size's
// magnitude (its highest bit and the six below it): sizes cluster, and the
// plain highest bits would leave most entries in one bucket for another
// pass over them all.
class TInPlaceSizeOrder {
 public:
  explicit TInPlaceSizeOrder(TEntryList& files) : files_(files) {
    const size_t n = files.size();
    int64_t lowest = 0, highest = 0;
    uint64_t last_offset = 0;
    for (size_t i = 0; i < n; ++i) {
      const TFileObject& e = files[i];
      const int64_t size = e.FileSize;  // a value: see above
      lowest = i ? std::min(lowest, size) : size;
      highest = i ? std::max(highest, size) : size;
      if (i && e.NameOffset <= last_offset) in_walk_order_ = false;
      last_offset = std::max<uint64_t>(last_offset, e.NameOffset);
    }
    lowest_ = static_cast<uint64_t>(lowest);
    const uint64_t span = static_cast<uint64_t>(highest) - lowest_;
    if (std::bit_width(span) > kMostDigitBits)
      digits_.push_back({0, static_cast<int>(Magnitude(span)) + 1, TDigit::kMagnitude});
    AddDigits(std::bit_width(span), TDigit::kSize);
    AddDigits(std::bit_width(last_offset), TDigit::kNameOffset);
    bounds_.resize(digits_.size());
  }
  // Whether the name offsets rise along the list, as the walk adds entries
  // (entries made otherwise need not, and cannot be sorted this way).
  bool InWalkOrder() const { return in_walk_order_; }
  // With two threads, the buckets of the first digit that divides the
  // entries are shared out between this thread and one more.
  void Sort(int threads) { Sort(0, files_.size(), 0, threads > 1); }

 private:
  struct TDigit {
    enum TKind : uint8_t { kMagnitude, kSize, kNameOffset };
    int shift, buckets;
    TKind kind;
  };
  static constexpr int kMostDigitBits = 12;
  static constexpr int kSmallRangeBits = 11;  // beside 39 bits of name offset
  static constexpr size_t kSmallRange = size_t{1} << kSmallRangeBits;
  // Fewer entries are not worth a thread.
  static constexpr size_t kSharedRange = size_t{1} << 14;
  static constexpr int kMagnitudeBits = 6;  // below the highest bit

  // Rises with the value: the values below 2^7 themselves, then 64 steps
  // for each further bit (at most 3,775 for 64 bits).
  static uint32_t Magnitude(uint64_t value) {
    const int width = std::bit_width(value);
    if (width <= kMagnitudeBits + 1) return static_cast<uint32_t>(value);
    const uint64_t below = (value >> (width - kMagnitudeBits - 1)) & ((uint64_t{1} << kMagnitudeBits) - 1);
    return static_cast<uint32_t>((uint64_t{1} << (kMagnitudeBits + 1)) +
                                 (static_cast<uint64_t>(width - kMagnitudeBits - 2) << kMagnitudeBits) + below);
  }
  // As few digits of at most 12 bits as the bits need, the bits shared out
  // evenly, the highest first.
  void AddDigits(int bits, TDigit::TKind kind) {
    const int count = (bits + kMostDigitBits - 1) / kMostDigitBits;
    if (count == 0) return;
    const int width = (bits + count - 1) / count;
    for (int shift = (count - 1) * width; shift >= 0; shift -= width)
      digits_.push_back({shift, 1 << std::min(width, bits - shift), kind});
  }
  uint64_t Key(const TFileObject& e) const { return static_cast<uint64_t>(e.FileSize) - lowest_; }
  uint16_t DigitOf(const TFileObject& e, const TDigit& d) const {
    if (d.kind == TDigit::kMagnitude) return static_cast<uint16_t>(Magnitude(Key(e)));
    const uint64_t value = d.kind == TDigit::kSize ? Key(e) : static_cast<uint64_t>(e.NameOffset);
    return static_cast<uint16_t>((value >> d.shift) & static_cast<uint64_t>(d.buckets - 1));
  }

  void Sort(size_t first, size_t last, size_t level, bool share = false) {
    const size_t n = last - first;
    if (n < 2 || level == digits_.size()) return;
    if (n <= kSmallRange) return SortSmall(first, last);
    const TDigit& digit = digits_[level];
    const size_t buckets = static_cast<size_t>(digit.buckets);
    // Each level's bucket bounds live beside the sort, not on the stack:
    // ten levels of them would crowd a small thread stack.
    std::vector<size_t>& end = bounds_[level];
    end.assign(buckets + 1, 0);
    for (size_t i = first; i < last; ++i) ++end[DigitOf(files_[i], digit) + 1];
    if (end[DigitOf(files_[first], digit) + 1] == n) return Sort(first, last, level + 1, share);  // one digit for all
    end[0] = first;
    for (size_t b = 0; b < buckets; ++b) end[b + 1] += end[b];
    // end[b] is now where bucket b starts; next[b] the first place of it
    // not yet holding an entry of its own.
    std::vector<size_t>& next = next_;
    next.assign(end.begin(), end.end() - 1);
    for (size_t b = 0; b < buckets; ++b) {
      while (next[b] < end[b + 1]) {
        TFileObject& here = files_[next[b]];
        const size_t d = DigitOf(here, digit);
        if (d == b) {
          ++next[b];
        } else {
          std::swap(here, files_[next[d]++]);
          // Each bucket fills from its front: the next entry to come out
          // of bucket d is fetched now, long before it is needed.
          if (next[d] < last) {
            const char* ahead = reinterpret_cast<const char*>(&files_[next[d]]);
            TARVELO_PREFETCH(ahead);
            TARVELO_PREFETCH(ahead + sizeof(TFileObject) - 1);
          }
        }
      }
    }
    if (share && n >= kSharedRange) return SortShared(level, buckets);
    for (size_t b = 0; b < buckets; ++b) Sort(end[b], end[b + 1], level + 1);
  }

  // A small range is sorted as keys of one word where they fit (the size
  // and the name offset above the entry's place in the range, each less
  // the range's lowest), a byte at a time from the lowest, else as pairs,
  // and moved through a copy.
  void SortSmall(size_t first, size_t last) {
    const size_t n = last - first;
    scratch_.clear();
    uint64_t key_low = UINT64_MAX, key_high = 0, offset_low = UINT64_MAX, offset_high = 0;
    for (size_t i = first; i < last; ++i) {
      const TFileObject& e = files_[i];
      scratch_.push_back(e);
      key_low = std::min(key_low, Key(e));
      key_high = std::max(key_high, Key(e));
      offset_low = std::min<uint64_t>(offset_low, e.NameOffset);
      offset_high = std::max<uint64_t>(offset_high, e.NameOffset);
    }
    constexpr uint64_t kPlace = (uint64_t{1} << kSmallRangeBits) - 1;
    const int offset_bits = std::bit_width(offset_high - offset_low);
    const int size_bits = std::bit_width(key_high - key_low);
    if (size_bits + offset_bits + kSmallRangeBits <= 64) {
      const int key_shift = offset_bits + kSmallRangeBits;
      packed_.resize(n);
      for (size_t i = 0; i < n; ++i) {
        const TFileObject& e = scratch_[i];
        packed_[i] = ((Key(e) - key_low) << key_shift) |
                     ((static_cast<uint64_t>(e.NameOffset) - offset_low) << kSmallRangeBits) | i;
      }
      // The places need no sorting: the size and the name offset decide.
      const int key_bits = key_shift + size_bits;
      for (int shift = kSmallRangeBits; shift < key_bits; shift += 8) {
        std::array<uint32_t, 257> count{};
        for (const uint64_t k : packed_) ++count[((k >> shift) & 255) + 1];
        if (count[((packed_[0] >> shift) & 255) + 1] == n) continue;
        for (size_t b = 0; b < 256; ++b) count[b + 1] += count[b];
        other_.resize(n);
        for (const uint64_t k : packed_) other_[count[(k >> shift) & 255]++] = k;
        packed_.swap(other_);
      }
      for (size_t i = 0; i < n; ++i) files_[first + i] = scratch_[packed_[i] & kPlace];
      return;
    }
    keys_.resize(n);
    for (size_t i = 0; i < n; ++i)
      keys_[i] = {Key(scratch_[i]), (static_cast<uint64_t>(scratch_[i].NameOffset) << kSmallRangeBits) | i};
    std::sort(keys_.begin(), keys_.end());
    for (size_t i = 0; i < n; ++i) files_[first + i] = scratch_[keys_[i].second & kPlace];
  }

  // The buckets of `level` (bounds in bounds_[level]), the later ones up to
  // about half the entries sorted by another sorter on a thread of its own.
  void SortShared(size_t level, size_t buckets) {
    const std::vector<size_t>& end = bounds_[level];
    const size_t half = end[0] + (end[buckets] - end[0]) / 2;
    size_t split = 0;
    while (split < buckets && end[split + 1] <= half) ++split;
    std::vector<std::pair<size_t, size_t>> theirs;
    for (size_t b = split; b < buckets; ++b) theirs.emplace_back(end[b], end[b + 1]);
    TInPlaceSizeOrder other(files_, lowest_, digits_);
    std::exception_ptr failed;
    std::thread helper([&] {
      try {
        for (const auto& [first, last] : theirs) other.Sort(first, last, level + 1);
      } catch (...) {
        failed = std::current_exception();
      }
    });
    try {
      for (size_t b = 0; b < split; ++b) Sort(end[b], end[b + 1], level + 1);
    } catch (...) {
      helper.join();
      throw;
    }
    helper.join();
    if (failed) std::rethrow_exception(failed);
  }

  TInPlaceSizeOrder(TEntryList& files, uint64_t lowest, const std::vector<TDigit>& digits)
      : files_(files), lowest_(lowest), digits_(digits), bounds_(digits.size()) {}

  TEntryList& files_;
  bool in_walk_order_ = true;
  uint64_t lowest_ = 0;
  std::vector<TDigit> digits_;
  std::vector<TFileObject> scratch_;
  std::vector<std::pair<uint64_t, uint64_t>> keys_;
  std::vector<uint64_t> packed_, other_;
  std::vector<std::vector<size_t>> bounds_;  // by level
  std::vector<size_t> next_;
};

}  // namespace

void BuildTopLists(int threads) {
  TEntryList& files = ScanResult->Files;
  if (TInPlaceSizeOrder order(files); order.InWalkOrder()) {
    order.Sort(threads);
  } else {
    // Sort the positions, then move every entry once along the cycles of
    // the permutation: far cheaper than sorting the entries themselves.
    std::vector<uint32_t> source = SizeOrderOf(files);
    for (size_t start = 0; start < files.size(); ++start) {
      if (source[start] == start) continue;
      TFileObject held = std::move(files[start]);
      size_t at = start;
      for (;;) {
        size_t from = source[at];
        source[at] = static_cast<uint32_t>(at);
        // A cycle jumps through memory: fetch the next step early.
        TARVELO_PREFETCH(&source[source[from]]);
        TARVELO_PREFETCH(&files[source[from]]);
        if (from == start) {
          files[at] = std::move(held);
          break;
        }
        files[at] = std::move(files[from]);
        at = from;
      }
    }
  }

  Top101Largest->clear();
  Top101Smallest->clear();
  for (size_t i = files.size(); i-- > 0 && Top101Largest->size() <= 101;)
    if (!files[i].IsFolder()) Top101Largest->push_back(&files[i]);
  for (size_t i = 0; i < files.size() && Top101Smallest->size() <= 101; ++i)
    if (!files[i].IsFolder()) Top101Smallest->push_back(&files[i]);
}
