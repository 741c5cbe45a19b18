/*
 * Loads the extension-category table from one list file per category and indexes extension names
 * for lookup. CategoryExtensions is public and can be appended to directly. The name index FIndex
 * therefore catches up lazily: UpdateIndex indexes entries from FIndexed onward before each lookup
 * or addition. Lookups return, per category, the index of the matching entry, and these indexes
 * stay valid because entries are only appended between loads.
 */
#include "scan/file_extensions.h"

#include <sstream>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/settings.h"
#include "config/system_global.h"
#include "config/utility.h"
#include "platform/platform.h"
#include "util/errors.h"

// Order matters, since the array index is the category number. Index 9 ("Other") is skipped when
// loading.
const std::array<const char*, kCategoryCount> kCategoryFileNames = {
    "Temp",    "Programs", "System",  "Graphics", "Movie",   "Audio",   "Office",
    "Programming", "Compressed", "Other", "Custom1", "Custom2", "Custom3", "Custom4",
    "Custom5", "Custom6",  "Custom7", "Custom8",  "Custom9", "Custom10"};

// Text after the last dot: "a.b.ogg" gives "ogg", ".mp3" gives "mp3", while "dot." and "noext"
// both give an empty view.
std::string_view RawExtensionOf(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : file_name.substr(dot + 1);
}

// Only ASCII A–Z are lowered. Other bytes, including those of 0x80 and above, pass through
// unchanged.
std::string ExtensionOf(std::string_view file_name) {
  std::string ext(RawExtensionOf(file_name));
  for (char& c : ext) c = ExtensionByte(c);
  return ext;
}

bool TFileExtensionsObject::LoadDefaultFileExtensions() {
  const std::string d = platform::PathDelimStr();
  // Without SystemInfo, the platform's program folder is the base.
  std::string app = SystemInfo ? SystemInfo->AppPath : platform::ProgramFolder();
  return LoadFileExtensionsFrom(app + "data" + d + "system" + d + "DefaultExtensions" + d);
}

// A missing list file is skipped without failing the load. An unreadable one makes the result
// false, but the remaining categories are still loaded. Lines are stored as written, not
// lower-cased. Duplicates are kept too: "mp3" listed twice in Audio gives two entries, both
// indexed.
bool TFileExtensionsObject::LoadFileExtensionsFrom(const std::string& folder) {
  CategoryExtensions.clear();
  FIndex.clear();
  FIndexed = 0;
  bool result = true;
  for (int category = 0; category < kCategoryCount; ++category) {
    if (category == kCategoryOther) continue;
    const std::string path = folder + kCategoryFileNames[category] + ".txt";
    if (!platform::FileExists(path)) continue;
    std::string content;
    if (!platform::ReadWholeFile(path, content)) {
      result = false;
      continue;
    }
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();  // lists written on Windows
      if (line.empty()) continue;
      TFileExtension entry;
      entry.Name = line;
      entry.Category = category;
      CategoryExtensions.push_back(std::move(entry));
    }
    if (in.bad()) result = false;
  }
  UpdateIndex();
  return result;
}

void TFileExtensionsObject::UpdateIndex() {
  // UpdateIndex can only detect a shrink. It then rebuilds the index from the start.
  if (CategoryExtensions.size() < FIndexed) {  // the list was emptied behind our back
    FIndex.clear();
    FIndexed = 0;
  }
  for (; FIndexed < CategoryExtensions.size(); ++FIndexed) {
    const TFileExtension& e = CategoryExtensions[FIndexed];
    // Temp lines are patterns such as "*.tmp", so they get entries but no index key.
    if (e.Category == kCategoryTemp) continue;
    FIndex[e.Name].push_back(static_cast<int32_t>(FIndexed));
  }
}

void TFileExtensionsObject::AddExtension(const TFileExtension& entry) {
  UpdateIndex();
  // The UpdateIndex after the push makes the new entry findable at once, at the index just past
  // the previous end.
  CategoryExtensions.push_back(entry);
  UpdateIndex();
}

// Entries and the index are left untouched, so indexes held by callers stay valid.
void TFileExtensionsObject::ResetStatistics() {
  for (TFileExtension& e : CategoryExtensions) {
    e.Quantity = 0;
    e.Size = 0;
  }
}

TExtensionExistsIn TFileExtensionsObject::GetExtensionCategoryID(std::string_view ext) {
  // With no Settings, mode 0 (first match) is used.
  return GetExtensionCategoryID(ext, Settings ? Settings->HandleMultipleExt : 0);
}

TExtensionExistsIn TFileExtensionsObject::GetExtensionCategoryID(std::string_view ext,
                                                                 int handle_multiple) {
  // Example: "wide" listed in Movie (4), Audio (5) and Custom1–4 (10–13) is indexed in load order,
  // Movie first. Mode 0 sets only CategoryLocation[4]. Mode 2 sets all six, and RawCategory ends
  // as 13, the last match.
  TExtensionExistsIn result;
  result.CategoryLocation.fill(-1);
  bool found = false;
  try {
    UpdateIndex();
    auto it = FIndex.find(ext);
    if (it != FIndex.end()) {
      for (int32_t k : it->second) {
        const int c = CategoryExtensions[k].Category;
        // An entry appended with a category outside 1..19 is ignored here, not reported.
        if (c < 1 || c >= kCategoryCount) continue;
        result.CategoryLocation[c] = k;
        result.RawCategory = c;
        found = true;
        if (handle_multiple != 2) break;  // first match in list order
      }
    }
  } catch (const std::exception& e) {
    TUtility::WriteLnOut(LanguageText(lt::kErrorHeading));
    TUtility::WriteLnOut("ERROR in GetExtensionCategoryID");
    TUtility::WriteLnOut(std::string(ErrorTypeName(e)) + " / " + e.what());
    TUtility::WriteLnOut("");
  }
  if (!found) {
    result.NotFound = true;
    result.RawCategory = kCategoryOther;
  }
  return result;
}

// Uses the Settings mode. With mode 2, the ascending loop still returns only the lowest of several
// categories.
int TFileExtensionsObject::GetExtensionCategoryIDFromName(std::string_view fn) {
  TExtensionExistsIn found = GetExtensionCategoryID(ExtensionOf(fn));
  if (found.NotFound) return kCategoryOther;
  for (int c = 1; c < kCategoryCount; ++c)
    if (found.CategoryLocation[c] != -1) return c;
  return kCategoryOther;
}

// Cuts at the first dot, unlike ExtensionOf: "a.b.ogg" gives "a". A name without a dot comes back
// whole.
std::string TFileExtensionsObject::RemoveExtension(const std::string& s) {
  size_t dot = s.find('.');
  return dot == std::string::npos ? s : s.substr(0, dot);
}
