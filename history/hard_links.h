#pragma once
// The names of files with more than one name (hard links) of every stored
// scan, kept in one table beside the scans' own tables, "TarveloLinks": a
// row per such name with its device, file number and whether its bytes
// counted in that scan. The scans' tables have a fixed layout with no room
// for them, and a later comparison needs them to count such a file once on
// the stored side as the current scan does.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "history/database_connection.h"
#include "history/table_sql.h"
#include "scan/scan_details.h"

constexpr const char* kLinksTable = "TarveloLinks";

// The table's columns, and the table made with its index in `db` (a store
// that refuses the index only reads it more slowly).
const std::vector<TColumn>& HardLinkColumns();
void CreateLinksTable(TDbConnection& db, TBackEnd back_end);

// The names of the scan's files with more than one name into the table
// (created, with its index, when the store has none), for the scan whose
// rows are in `data_table` under `scan_date`. `table_exists`: the store has
// the table already; asked only when the scan has such names, since a
// listing of a central store's tables is slow.
void WriteHardLinks(TDbConnection& db, TBackEnd back_end, const std::function<bool()>& table_exists,
                    const TScanDetails& scan, const std::string& data_table, int64_t scan_date);

// Which names of a stored scan count their bytes under a run's rule: read
// from the table for one scan, then asked row by row in the order the rows
// are read. A scan stored before the table existed, or one with no names of
// linked files, leaves every name counting.
class THardLinkFilter {
 public:
  THardLinkFilter() = default;
  // `table`: the table's stored spelling, empty when the store has none.
  THardLinkFilter(TDbConnection& db, const std::string& table, const std::string& data_table,
                  const std::string& scan_date, THardLinkRule rule);
  // False for a further name of a file counted already.
  bool Counts(std::string_view folder_path, std::string_view name);
  // The device and file number of the name asked of Counts last; both 0
  // when it is not the name of a file with several names.
  uint64_t LastDevice() const { return FLastDevice; }
  uint64_t LastInode() const { return FLastInode; }

 private:
  struct TLink {
    uint64_t Device, Inode;
    bool Counted;  // in the stored scan
  };
  struct TFileKey {
    uint64_t Device, Inode;
    bool operator==(const TFileKey& o) const { return Device == o.Device && Inode == o.Inode; }
  };
  struct TFileKeyHash {
    size_t operator()(const TFileKey& k) const {
      return std::hash<uint64_t>{}(k.Inode * 0x9E3779B97F4A7C15ull ^ k.Device);
    }
  };
  std::unordered_map<std::string, TLink> FLinks;  // by folder path, "\0", name
  std::unordered_set<TFileKey, TFileKeyHash> FCounted;
  std::string FKey;
  uint64_t FLastDevice = 0, FLastInode = 0;
};
