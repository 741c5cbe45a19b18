/*
 * Turns one scanned directory entry into the parameter values of a database row, in the column
 * order EntryColumns lists. TEntryRows is built once per scan and makes folder paths and owner
 * names valid UTF-8 up front. Bind is then called for each entry on a prepared statement and binds
 * its texts in place, from members that stay unchanged until the next Bind.
 */
#include "history/entry_rows.h"

#include "util/text.h"

namespace {
// Gives 1 when any bit of `bit` is set in `attributes`, else 0.
int32_t Flag(uint32_t attributes, uint32_t bit) { return (attributes & bit) ? 1 : 0; }

template <typename List>
const std::string& Item(const List& list, int32_t index) {
  // A static empty string, so an out-of-range index still yields a reference that stays valid
  // while bound in place.
  static const std::string kEmpty;
  return index >= 0 && static_cast<size_t>(index) < list.size() ? list[index] : kEmpty;
}
}  // namespace

std::vector<TColumn> EntryColumns(bool with_path_index) {
  std::vector<TColumn> columns = {
      {"ID", nullptr, "INTEGER PRIMARY KEY"},
      {"FilePath", "VARCHAR (1024)", "VARCHAR (1024)"},
      {"FilePathIdx", "INT", "INTEGER"},
      {"FileName", "VARCHAR (255)", "VARCHAR (255)"},
      {"FileSize", "BIGINT", "INTEGER"},
      {"FileSizeDisk", "BIGINT", "INTEGER"},
      {"FileDateC", "INT", "INTEGER"},
      {"FileDateA", "INT", "INTEGER"},
      {"FileDateM", "INT", "INTEGER"},
      {"Category", "INT", "INTEGER"},
      {"Directory", "INT", "INTEGER"},
      {"Readonly", "INT", "INTEGER"},
      {"Hidden", "INT", "INTEGER"},
      {"System", "INT", "INTEGER"},
      {"Archive", "INT", "INTEGER"},
      {"Temp", "INT", "INTEGER"},
      {"Owner", "VARCHAR (255)", "VARCHAR (255)"},
  };
  // Index 2 is FilePathIdx; removing it keeps the remaining order matching what Bind binds without
  // the path index.
  if (!with_path_index) columns.erase(columns.begin() + 2);
  return columns;
}

TEntryRows::TEntryRows(const TScanDetails& scan)
    : FScan(scan), FFolders(scan.Folders, [](const std::string& path, std::string& out) { out = ValidUtf8(path); }) {
  FOwners.reserve(scan.Users.size());
  for (const TUserData& user : scan.Users) FOwners.push_back(ValidUtf8(user.Name));
}

int TEntryRows::Bind(TDbStatement& s, const TFileObject& e, bool with_path_index) {
  int i = 1;
  // An index outside the folder list binds an empty path instead of reading past the list.
  s.BindTextInPlace(i++, e.FilePathIndex >= 0 && static_cast<size_t>(e.FilePathIndex) < FScan.Folders.size()
                             ? FFolders.Of(static_cast<size_t>(e.FilePathIndex))
                             : std::string_view());
  if (with_path_index) s.BindInt(i++, e.FilePathIndex);
  const std::string_view name = FScan.NameOf(e);
  if (IsValidUtf8(name)) {
    s.BindTextInPlace(i++, name);
  } else {
    // The converted copy lives in FName so the in-place binding stays valid until the next Bind.
    FName = ValidUtf8(name);
    s.BindTextInPlace(i++, FName);
  }
  // Folders carry no size of their own in the tables.
  s.BindBigInt(i++, e.IsFolder() ? 0 : e.FileSize);
  s.BindBigInt(i++, e.IsFolder() ? 0 : FScan.SizeOnDisk(e));
  s.BindInt(i++, FScan.DateCreated(e));
  s.BindInt(i++, FScan.DateAccessed(e));
  s.BindInt(i++, FScan.DateModified(e));
  s.BindInt(i++, e.FileCategory);
  s.BindInt(i++, Flag(e.Attributes, kAttrDirectory));
  s.BindInt(i++, Flag(e.Attributes, kAttrReadOnly));
  s.BindInt(i++, Flag(e.Attributes, kAttrHidden));
  s.BindInt(i++, Flag(e.Attributes, kAttrSystem));
  s.BindInt(i++, Flag(e.Attributes, kAttrArchive));
  s.BindInt(i++, e.Temp ? 1 : 0);
  s.BindTextInPlace(i++, Item(FOwners, FScan.OwnerOf(e)));
  // ID is not bound here: with the path index, parameters 1 to 16 are bound and 17 is returned;
  // without it, 16 is returned.
  return i;
}
