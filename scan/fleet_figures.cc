/*
 * Turns a scan into a catalogue entry, makes random scan ids, and works out the fleet report.
 * ComputeFleet first gives each folder its age, staleness, size changes, growth rate and forecast
 * full day, then per-computer totals, the fastest growers, the folders that fill soonest and
 * overall counts. It fills every derived field of TFleetData in place from the folders' raw fields
 * and NowUtc, resetting what it fills, so it can run again on the same data. Growers and
 * FillsSoonest hold indices into Folders as sorted by FillsFirst, so they only hold while Folders
 * keeps that order.
 */
#include "scan/fleet_figures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <random>

#include "util/text.h"

TCatalogueEntry CatalogueEntryOfScan(const TScanDetails& scan, const std::string& computer,
                                     int64_t drive_total, int64_t drive_free) {
  TCatalogueEntry e;
  e.Computer = computer;
  e.Folder = scan.ScanPath;
  e.PathKey = PathKey(scan.ScanPath);
  // A scan moved to the next free second is catalogued at that second.
  e.StartUtc = scan.StartedUnixMs / 1000 + scan.DateMovedSeconds;
  int64_t local = 0;
  // A ScanDateInt that does not parse leaves StartLocal at 0.
  e.StartLocal = ParseInt(scan.ScanDateInt, local) ? local : 0;
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // The duration runs from the scan's start to the time of this call and is never negative; a
  // start of 0 or less gives 0.
  e.DurationMs = scan.StartedUnixMs > 0 ? std::max<int64_t>(0, now - scan.StartedUnixMs) : 0;
  e.Files = scan.FileCount;
  e.Folders = scan.FolderCount;
  e.Bytes = scan.TotalSize;
  e.SizeOnDisk = scan.TotalSizeOD;
  e.FoldersNotRead = scan.UnreadFolderCount();
  e.DriveTotal = drive_total;
  e.DriveFree = drive_free;
  e.Version = TARVELO_VERSION;
  return e;
}

std::string NewScanId() {
  static const char kHex[] = "0123456789abcdef";
  std::random_device device;
  std::string id;
  for (int i = 0; i < 4; ++i) {
    uint32_t word = device();
    // Each of the four 32-bit words gives eight lowercase hex digits, lowest nibble first, so the
    // id is 32 characters long.
    for (int d = 0; d < 8; ++d, word >>= 4) id += kHex[word & 15];
  }
  return id;
}

namespace {

// Report order: stale folders first, the longest unscanned among them first. Then folders with a
// forecast come before those without, earliest full day first. Computer and folder names settle
// the rest, so the order is fixed.
bool FillsFirst(const TFleetFolder& a, const TFleetFolder& b) {
  if (a.Stale != b.Stale) return a.Stale;
  if (a.Stale && a.LatestUtc != b.LatestUtc) return a.LatestUtc < b.LatestUtc;
  if (a.FullUtc.has_value() != b.FullUtc.has_value()) return a.FullUtc.has_value();
  if (a.FullUtc && *a.FullUtc != *b.FullUtc) return *a.FullUtc < *b.FullUtc;
  if (a.Computer != b.Computer) return a.Computer < b.Computer;
  return a.Folder < b.Folder;
}

}  // namespace

void ComputeFleet(TFleetData& data) {
  for (TFleetFolder& f : data.Folders) {
    // Age counts from the latest scan: one 3 days before NowUtc is 3.0 days old. Stale needs
    // strictly more than StaleDays.
    f.AgeDays = static_cast<double>(data.NowUtc - f.LatestUtc) / kSecondsPerDay;
    f.Stale = f.AgeDays > data.StaleDays;
    // A change is set only when a size from a week or a month before exists.
    if (f.SizeWeekBefore) f.ChangeWeek = f.SizeOnDisk - *f.SizeWeekBefore;
    if (f.SizeMonthBefore) f.ChangeMonth = f.SizeOnDisk - *f.SizeMonthBefore;
    // The forecast's rule: the longest window (all scans), which has the
    // span whenever any window has it; from the size on disk.
    f.Rate = RateOfSums(f.Sums, kRateWindows.back(), TRateMeasure::SizeOnDisk);
    // A database's sums in floating point leave a folder that never changed
    // a rate of a few millionths of a byte: less than half a byte a day is
    // no growth, so it is neither a grower nor forecast to fill.
    if (f.Rate.Known && std::fabs(f.Rate.BytesPerDay) < 0.5) f.Rate.BytesPerDay = 0;
    f.Full = DaysUntilFull(f.Rate, f.DriveFree);
    // Cleared on every run, so a folder whose forecast lapses loses the day it had before.
    f.FullUtc.reset();
    f.FullPast = f.FullBeyond = false;
    // Days are counted from the latest scan, not from NowUtc. At 1000 bytes a day with 10000 free,
    // a folder last scanned at L is full at L plus ten days. A forecast beyond kFleetForecastYears
    // is only marked FullBeyond.
    if (f.Full.State == TFullForecast::Days) {
      if (f.Full.DaysLeft <= kFleetForecastYears * 365.25)
        f.FullUtc = f.LatestUtc + static_cast<int64_t>(std::floor(f.Full.DaysLeft * kSecondsPerDay));
      else
        f.FullBeyond = true;
    }
    // A stale folder's forecast counted from its last scan can lie behind
    // the report's time already: that drive may be full now.
    f.FullPast = f.FullUtc && *f.FullUtc < data.NowUtc;
  }
  std::sort(data.Folders.begin(), data.Folders.end(), FillsFirst);

  // Keyed by name, so Computers comes out in name order. A computer stays stale only while every
  // folder seen for it is stale.
  std::map<std::string, TFleetComputer> computers;
  for (const TFleetFolder& f : data.Folders) {
    TFleetComputer& c = computers[f.Computer];
    if (c.Folders == 0) {
      c.Computer = f.Computer;
      c.Stale = true;
    }
    ++c.Folders;
    c.LatestUtc = std::max(c.LatestUtc, f.LatestUtc);
    c.Stale = c.Stale && f.Stale;
    c.SizeOnDisk += f.SizeOnDisk;
    // A computer's change stays unset unless some folder has one. Its rate sums the known rates
    // only, negative ones included.
    if (f.ChangeWeek) c.ChangeWeek = c.ChangeWeek.value_or(0) + *f.ChangeWeek;
    if (f.ChangeMonth) c.ChangeMonth = c.ChangeMonth.value_or(0) + *f.ChangeMonth;
    if (f.Rate.Known) c.BytesPerDay += f.Rate.BytesPerDay;
    if (f.FullUtc && (!c.FirstFullUtc || *f.FullUtc < *c.FirstFullUtc)) c.FirstFullUtc = f.FullUtc;
  }
  data.Computers.clear();
  for (auto& [name, c] : computers) data.Computers.push_back(c);

  data.Growers.clear();
  // Only folders with a known positive rate; the stable sort keeps FillsFirst order among equal
  // rates.
  for (size_t i = 0; i < data.Folders.size(); ++i)
    if (data.Folders[i].Rate.Known && data.Folders[i].Rate.BytesPerDay > 0) data.Growers.push_back(i);
  std::stable_sort(data.Growers.begin(), data.Growers.end(), [&](size_t a, size_t b) {
    return data.Folders[a].Rate.BytesPerDay > data.Folders[b].Rate.BytesPerDay;
  });
  if (data.Growers.size() > kFleetGrowers) data.Growers.resize(kFleetGrowers);

  TFleetSummary& s = data.Summary;
  // Reset, so counts from an earlier run are not added to.
  s = TFleetSummary{};
  s.Computers = static_cast<int64_t>(data.Computers.size());
  s.Folders = static_cast<int64_t>(data.Folders.size());
  for (const TFleetComputer& c : data.Computers) s.StaleComputers += c.Stale ? 1 : 0;
  data.FillsSoonest.clear();
  for (size_t i = 0; i < data.Folders.size(); ++i) {
    const TFleetFolder& f = data.Folders[i];
    s.StaleFolders += f.Stale ? 1 : 0;
    if (!f.FullUtc) continue;
    data.FillsSoonest.push_back(i);
    // A day already past counts as FullPast and not within 7 or 30 days; within 30 includes within
    // 7.
    if (f.FullPast) {
      ++s.FullPast;
      continue;
    }
    const int64_t left = *f.FullUtc - data.NowUtc;
    s.FullWithin7 += left <= 7 * kSecondsPerDay ? 1 : 0;
    s.FullWithin30 += left <= 30 * kSecondsPerDay ? 1 : 0;
  }
  // Soonest first; equal days keep FillsFirst order.
  std::stable_sort(data.FillsSoonest.begin(), data.FillsSoonest.end(),
                   [&](size_t a, size_t b) { return *data.Folders[a].FullUtc < *data.Folders[b].FullUtc; });
  if (data.FillsSoonest.size() > kFleetFillsSoonest) data.FillsSoonest.resize(kFleetFillsSoonest);
}
