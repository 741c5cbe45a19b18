/*
 * Gathers the figures of a monitoring report from a finished scan: drive usage, totals, unread
 * folders and ranked lists of top-level folders, categories and owners. MonitoringFiguresOf fills
 * one TMonitoringFigures, taking sizes from the folder totals when they are given and from the
 * scan's own statistics otherwise. Each group list passes through LargestGroups, which ranks it
 * and folds everything past the limit into one rest entry. Growth and forecast fields are copied
 * only when history data is passed.
 */
#include "reports/monitoring/monitoring_figures.h"

#include <algorithm>

#include "scan/file_extensions.h"
#include "util/text.h"

std::optional<double> TMonitoringFigures::UsedPercent() const {
  // The result is empty when the drive size is not positive or the free space is negative; 4000
  // bytes with 1000 free gives 3000 / 4000 * 100 = 75.0.
  if (DriveBytes <= 0 || DriveFree < 0) return std::nullopt;
  return static_cast<double>(DriveBytes - DriveFree) / static_cast<double>(DriveBytes) * 100.0;
}

std::string CategoryIdentifier(int category) {
  // A category outside the range yields an empty identifier.
  if (category < 0 || category >= kCategoryCount) return "";
  return AsciiLower(kCategoryFileNames[category]);
}

std::vector<TGroupFigure> LargestGroups(std::vector<TGroupFigure> groups, size_t top) {
  // Ranks by bytes, then files, both descending, then name ascending; the sort is stable, so fully
  // equal entries keep their input order.
  std::stable_sort(groups.begin(), groups.end(), [](const TGroupFigure& a, const TGroupFigure& b) {
    if (a.Bytes != b.Bytes) return a.Bytes > b.Bytes;
    if (a.Files != b.Files) return a.Files > b.Files;
    return a.Name < b.Name;
  });
  // With five groups and top 3, the first three are kept and the other two are summed into a
  // fourth, rest entry; with top 0 only the rest entry remains.
  if (groups.size() <= top) return groups;
  TGroupFigure rest{kRestGroup, 0, 0, true};
  for (size_t i = top; i < groups.size(); ++i) {
    rest.Files += groups[i].Files;
    rest.Bytes += groups[i].Bytes;
  }
  groups.resize(top);
  groups.push_back(rest);
  return groups;
}

TMonitoringFigures MonitoringFiguresOf(const TScanDetails& scan, int64_t drive_bytes,
                                       int64_t drive_free, const TDriveNames& drive,
                                       const std::string& computer,
                                       const std::array<bool, kCategoryCount>& defined, size_t top,
                                       const TGrowthData* growth, const TFolderTotals* totals) {
  TMonitoringFigures f;
  f.Path = scan.ScanPath;
  f.Computer = computer;
  // The first folder total, when one exists, stands for the whole scan.
  const TFolderTotal whole = totals && totals->size() > 0 ? (*totals)[0] : ScanTotalAsDu(scan);
  f.Bytes = whole.SizeAsDu();
  f.SizeOnDisk = whole.SizeOnDiskAsDu();
  f.Files = scan.FileCount;
  f.Folders = scan.FolderCount;
  f.UnreadFolders = scan.UnreadFolderCount();
  for (const TUnreadFolder& u : scan.UnreadFolders)
    if (u.Whole && u.Path == scan.ScanPath) f.RootUnread = u.Cause.empty() ? "not readable" : u.Cause;
  f.ScanSeconds = scan.Seconds;
  f.ScanEndedUnix = scan.EndedUnix;
  f.DriveBytes = drive_bytes;
  f.DriveFree = drive_free;
  f.Drive = drive;

  std::vector<TGroupFigure> groups;
  if (totals) {
    const std::vector<TFolderTotal> tops = TopLevelAsDu(scan, *totals);
    // Pairs root folders and totals by index and stops at the shorter list.
    for (size_t i = 0; i < scan.RootFolders.size() && i < tops.size(); ++i)
      groups.push_back({scan.RootFolders[i].Name, tops[i].Files, tops[i].SizeAsDu()});
  } else {
    for (const TRootFoldersData& folder : scan.RootFolders)
      groups.push_back({folder.Name, folder.Data[0], folder.Data[1]});
  }
  f.TopFolders = LargestGroups(std::move(groups), top);
  // The moved-from vector is cleared so that it is reused from a known empty state.
  groups.clear();
  // Categories 1 to 19 share the files out; the temporary files (0) overlap them.
  for (int c = 1; c < kCategoryCount; ++c) {
    const TStatPair& spread = scan.ExtensionSpread[c];
    // Categories up to kCategoryOther are always listed, even with no files; later ones only when
    // they are defined or hold files.
    if (c > kCategoryOther && !defined[c] && spread.Count == 0) continue;
    groups.push_back({CategoryIdentifier(c), spread.Count, spread.Bytes});
  }
  f.Categories = LargestGroups(std::move(groups), top);
  groups.clear();
  for (const TUserData& user : scan.Users) groups.push_back({user.Name, user.Data[0], user.Data[1]});
  f.Owners = LargestGroups(std::move(groups), top);

  if (growth) {
    f.HistoryRead = true;
    f.HistoryProblems = growth->Problems;
    // Each rate is copied only when it is marked known.
    if (growth->Week.Known) f.GrowthWeek = growth->Week.BytesPerDay;
    if (growth->Month.Known) f.GrowthMonth = growth->Month.BytesPerDay;
    // The forecast's own rate, as the growth report names it with the forecast.
    if (growth->Forecast.Rate.Known) {
      f.Growth = growth->Forecast.Rate.BytesPerDay;
      f.ForecastWindowDays = growth->Forecast.Rate.WindowDays;
    }
    // The forecast's Full field is copied whenever growth data is given.
    f.Full = growth->Forecast.Full;
  }
  return f;
}
