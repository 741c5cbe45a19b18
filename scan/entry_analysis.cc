/*
 * Counts each scanned entry into the scan result's figures: extension categories, attribute and
 * date slots, size bands, empty files, owner totals, temporary-file matches, and the engine's file
 * and folder totals. The constructor fixes the settings, today's date test, the temp patterns and
 * the extension lookup once. Add then takes the entries in order and turns any std::exception into
 * a false ok. AddRoot copies entries of the scanned folder into RootFiles and RootFolders.
 */
#include "scan/entry_analysis.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/system_global.h"
#include "platform/platform.h"
#include "scan/analysis.h"
#include "scan/conversions.h"
#include "scan/file_extensions.h"
#include "util/saturating.h"
#include "util/text.h"

namespace {

// Upper limits of size bands 0..11; band 12 takes the rest.
constexpr std::array<int64_t, kMagnitudeBands - 1> kBandLimits = {
    1024LL,          1048576LL,       10485760LL,      52428800LL,
    104857600LL,     157286400LL,     209715200LL,     262144000LL,
    524288000LL,     1048576000LL,    2097152000LL,    5242880000LL};

// For example, 1024 falls in band 0 and 1025 in band 1; a size above the last limit gets
// kMagnitudeBands - 1.
int SizeBand(int64_t size) {
  for (size_t b = 0; b < kBandLimits.size(); ++b)
    if (size <= kBandLimits[b]) return static_cast<int>(b);
  return kMagnitudeBands - 1;
}

void Tally(TStatPair& pair, int64_t bytes) {
  ++pair.Count;
  // The sum saturates, so a huge total stops at its maximum instead of wrapping.
  pair.Bytes = SaturatingAdd(pair.Bytes, bytes);
}

// The temporary-file list's patterns, as the matcher takes them.
TTempMatcher TempPatterns() {
  // Only temp-category extensions are used; each name is upper-cased before parsing, and any
  // ParseTempPattern rejects is skipped.
  std::vector<TTempPattern> patterns;
  for (const TFileExtension& x : ExtensionTable->CategoryExtensions)
    if (x.Category == kCategoryTemp)
      if (std::optional<TTempPattern> pattern = ParseTempPattern(AsciiUpper(x.Name)))
        patterns.push_back(*pattern);
  return TTempMatcher(patterns);
}

}  // namespace

TQuorvaneScan::TEntryAnalysis::TEntryAnalysis(TQuorvaneScan& engine)
    : engine_(engine),
      owners_(Settings && Settings->Optimisations.GetUserDetails),
      temps_(Settings && Settings->Optimisations.GetTempFiles),
      today_(ScanResult->DayTest(ScanResult->TodayAsInteger)),
      temp_patterns_(TempPatterns()),
      extensions_(*ExtensionTable, Settings ? Settings->HandleMultipleExt : 0),
      paths_(ScanResult->Folders) {
  // Ensures RootFolders has an entry, named by the path delimiter, when none was set before.
  if (ScanResult->RootFolders.empty()) {
    TRootFoldersData root;
    root.Name = platform::PathDelimStr();
    ScanResult->RootFolders.push_back(root);
  }
}

bool TQuorvaneScan::TEntryAnalysis::Add(TFileObject& e, bool& ok) {
  const TFolderList& folders = ScanResult->Folders;
  try {
    if (e.IsFolder()) {
      e.FileCategory = 0;
      ++engine_.FFolderCount;
      // A folder is copied to the root only when it sits in folder 0.
      return e.FilePathIndex == 0;
    }
    // Every name counts as a file; its bytes only where they count (see
    // TScanDetails::CountsInTotals).
    const int64_t size = TScanDetails::CountedSize(e);
    const std::string_view name = ScanResult->NameOf(e);
    // A name may hit several categories; each hit is tallied, and the entry keeps the category of
    // the last one.
    for (const TExtensionHit& hit : extensions_.Find(name)) {
      Tally(ScanResult->ExtensionSpread[hit.Category], size);
      TFileExtension& x = ExtensionTable->CategoryExtensions.at(hit.At);
      ++x.Quantity;
      x.Size = SaturatingAdd(x.Size, size);
      e.FileCategory = hit.Category;
    }

    ++engine_.FFileCount;
    engine_.FFileTotalSpace = SaturatingAdd(engine_.FFileTotalSpace, size);
    engine_.FFileOnDisk = SaturatingAdd(engine_.FFileOnDisk, ScanResult->CountedSizeOnDisk(e));

    auto& slots = ScanResult->FileAttributes;
    if (e.Attributes & kAttrHidden) Tally(slots[1], size);
    if (e.Attributes & kAttrSystem) Tally(slots[2], size);
    if (e.Attributes & kAttrArchive) Tally(slots[3], size);
    if (e.Attributes & kAttrReadOnly) Tally(slots[5], size);
    if (ScanResult->IsOn(e, TFileTime::Created, today_)) Tally(slots[6], size);
    if (ScanResult->IsOn(e, TFileTime::Accessed, today_)) Tally(slots[7], size);
    if (ScanResult->IsOn(e, TFileTime::Modified, today_)) Tally(slots[8], size);

    // The band goes by the real size, while the tallies use the counted size.
    Tally(ScanResult->Magnitude[SizeBand(e.FileSize)], size);
    if (e.FileSize == 0) {
      ++slots[4].Count;
      // This throws before NullFiles->Add, so a bad index is never stored; the counts made above
      // remain, and ok turns false.
      if (e.FilePathIndex < 0 || static_cast<size_t>(e.FilePathIndex) >= folders.size())
        throw std::out_of_range("folder index out of range");
      NullFiles->Add(e);
    }

    if (owners_) {
      // at() throws for an owner index out of range, which ends the entry the same way.
      TUserData& user = ScanResult->Users.at(static_cast<size_t>(ScanResult->OwnerOf(e)));
      if (e.FileCategory != 0) {
        ++user.CategoryDataQty[e.FileCategory];
        user.CategoryDataSize[e.FileCategory] = SaturatingAdd(user.CategoryDataSize[e.FileCategory], size);
      }
      ++user.Data[0];
      user.Data[1] = SaturatingAdd(user.Data[1], size);
    }

    bool root = false;
    // An out-of-range folder index is reset to 0 for the path lookup below, but such an entry is
    // never reported as a root entry.
    if (e.FilePathIndex < 0 || static_cast<size_t>(e.FilePathIndex) >= folders.size())
      e.FilePathIndex = 0;
    else
      root = e.FilePathIndex == 0;

    // Cleared first, so every early return leaves it false.
    e.Temp = false;
    if (!temps_ || temp_patterns_.Empty()) return root;
    const std::string& folder = paths_.Path(static_cast<size_t>(e.FilePathIndex));
    if (!temp_patterns_.Matches(e.FilePathIndex, folder, name)) return root;
    if (engine_.OnFoundTemp)
      engine_.OnFoundTemp(folder + std::string(name), TConvert::ConvertToUsefulUnit(e.FileSize),
                          std::to_string(e.FileSize));
    // Temp files are tallied in the temp category in addition to any extension hit above.
    Tally(ScanResult->ExtensionSpread[kCategoryTemp], size);
    e.Temp = true;
    return root;
  } catch (const std::exception&) {
    ok = false;
    return false;
  }
}

void TQuorvaneScan::TEntryAnalysis::AddRoot(const TFileObject& e) {
  if (e.IsFolder()) {
    ScanResult->RootFiles.push_back(RootCopy(e, 0));
    TRootFoldersData top;
    top.Name = ScanResult->NameOf(e);
    top.Attributes = e.Attributes;
    ScanResult->RootFolders.push_back(std::move(top));
    return;
  }
  ScanResult->RootFiles.push_back(RootCopy(e));
}
