#include "history/fleet/fleet_figures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <tuple>

#include "history/growth/forecast_window.h"
#include "scan/folder_totals.h"
#include "util/text.h"

TCatalogueEntry CatalogueEntryOfScan(const TScanDetails& scan, const std::string& computer,
                                     int64_t drive_total, int64_t drive_free, const TFolderTotals* totals) {
  TCatalogueEntry e;
  e.Computer = computer;
  e.Folder = scan.ScanPath;
  e.PathKey = PathKey(scan.ScanPath);
  // A scan moved to the next free second is catalogued at that second.
  e.StartUtc = scan.StartedUnixMs / 1000 + scan.DateMovedSeconds;
  int64_t local = 0;
  e.StartLocal = ParseInt(scan.ScanDateInt, local) ? local : 0;
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  e.DurationMs = scan.StartedUnixMs > 0 ? std::max<int64_t>(0, now - scan.StartedUnixMs) : 0;
  e.Files = scan.FileCount;
  e.Folders = scan.FolderCount;
  e.Bytes = scan.TotalSize;
  e.SizeOnDisk = scan.TotalSizeOD;
  const TFolderTotal du = ScanTotalAsDu(scan);
  e.DuBytes = du.SizeAsDu();
  e.DuSizeOnDisk = du.SizeOnDiskAsDu();
  if (totals) e.TopFolders = TopFolderFigures(scan, *totals);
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
    for (int d = 0; d < 8; ++d, word >>= 4) id += kHex[word & 15];
  }
  return id;
}

namespace {

bool FillsFirst(const TFleetFolder& a, const TFleetFolder& b) {
  if (a.Stale != b.Stale) return a.Stale;
  if (a.Stale && a.LatestUtc != b.LatestUtc) return a.LatestUtc < b.LatestUtc;
  if (a.FullUtc.has_value() != b.FullUtc.has_value()) return a.FullUtc.has_value();
  if (a.FullUtc && *a.FullUtc != *b.FullUtc) return *a.FullUtc < *b.FullUtc;
  if (a.Computer != b.Computer) return a.Computer < b.Computer;
  return a.Folder < b.Folder;
}

TScanPoint PointAt(int64_t utc, int64_t size, int64_t du_size) {
  TScanPoint p;
  p.Utc = utc;
  p.SizeOnDisk = p.Bytes = size;
  p.DuSizeOnDisk = p.DuBytes = du_size;
  return p;
}

// Puts du's figures in a folder's sizes where its latest scan has them. A
// change is of du's figures where both scans have them, else of the files'.
void UseDuFigures(TFleetFolder& f) {
  const bool du = f.DuSizeOnDisk >= 0;
  f.FilesOnly = !du;
  const auto change = [&](const std::optional<int64_t>& before, const std::optional<int64_t>& du_before) {
    if (du && du_before && *du_before >= 0) return std::optional<int64_t>(f.DuSizeOnDisk - *du_before);
    if (!before) return std::optional<int64_t>();
    f.FilesOnly = true;
    return std::optional<int64_t>(f.SizeOnDisk - *before);
  };
  f.ChangeWeek = change(f.SizeWeekBefore, f.DuWeekBefore);
  f.ChangeMonth = change(f.SizeMonthBefore, f.DuMonthBefore);
  if (!du) return;
  f.SizeOnDisk = f.DuSizeOnDisk;
  if (f.DuBytes >= 0) f.Bytes = f.DuBytes;
}

// The forecast's rule over `series`. A series that holds only the window
// (and the scan before it) gives the rule's answer unless the rule falls
// back on every scan: then `partial` says the answer needs them all.
TRate WindowRate(const std::vector<TScanPoint>& series, bool& needs_whole, bool partial) {
  TRate rate = ForecastRate(series, TRateMeasure::SizeOnDisk);
  needs_whole = partial && !(rate.Known && rate.WindowDays > 0);
  // A database's sums in floating point, or a size that never changed,
  // leave a rate of a few millionths of a byte: less than half a byte a day
  // is no growth, so it is neither a grower nor forecast to fill.
  if (rate.Known && std::fabs(rate.BytesPerDay) < 0.5) rate.BytesPerDay = 0;
  return rate;
}

// When the drive is full at `rate` from `latest` on.
void Forecast(const TRate& rate, int64_t free, int64_t latest, int64_t now, TFullForecast& full,
              std::optional<int64_t>& full_utc, bool& past, bool& beyond) {
  full = DaysUntilFull(rate, free);
  full_utc.reset();
  past = beyond = false;
  if (full.State == TFullForecast::Days) {
    if (full.DaysLeft <= kFleetForecastYears * 365.25)
      full_utc = latest + static_cast<int64_t>(std::floor(full.DaysLeft * kSecondsPerDay));
    else
      beyond = true;
  }
  // A stale drive's forecast counted from its last scan can lie behind the
  // report's time already: that drive may be full now.
  past = full_utc && *full_utc < now;
}

std::vector<TScanPoint> FolderSeries(const TFleetFolder& f) {
  return DriveSeries({&f});
}

}  // namespace

int64_t ChartFirstDay(int64_t now_utc) {
  return (now_utc - int64_t{kFleetChartDays} * kSecondsPerDay) / kSecondsPerDay;
}

// The chart's first day is cut part-way by its year and carries nothing in.
int64_t ChartDaysFrom(int64_t now_utc, int stale_days) {
  return ChartFirstDay(now_utc) + 1 - stale_days;
}

bool ScannedEveryDay(const TFleetFolder& f) {
  return f.ScanDays &&
         *f.ScanDays == f.LatestUtc / kSecondsPerDay - f.FirstUtc / kSecondsPerDay + 1;
}

namespace {

// A folder's last size counts on the StaleDays days after its last scan,
// so a skipped day or a computer gone quiet is no drop until it is stale.
void CarryForward(TFleetData& data) {
  const int64_t first = ChartFirstDay(data.NowUtc) + 1, today = data.NowUtc / kSecondsPerDay;
  if (today < first) return;
  std::vector<int64_t> carried(static_cast<size_t>(today - first + 1), 0), folders(carried.size(), 0);
  const auto carry = [&](int64_t from, int64_t to, int64_t size) {  // days [from, to]
    for (int64_t d = std::max(from, first); d <= std::min(to, today); ++d) {
      carried[static_cast<size_t>(d - first)] += size;
      ++folders[static_cast<size_t>(d - first)];
    }
  };
  for (const TFleetFolder& f : data.Folders) {
    if (ScannedEveryDay(f)) {
      const int64_t latest = f.LatestUtc / kSecondsPerDay;
      carry(latest + 1, latest + data.StaleDays, f.SizeOnDisk);
      continue;
    }
    for (size_t i = 0; i < f.DayLasts.size(); ++i) {
      const int64_t day = f.DayLasts[i].Utc / kSecondsPerDay;
      const int64_t next = i + 1 < f.DayLasts.size() ? f.DayLasts[i + 1].Utc / kSecondsPerDay
                                                     : INT64_MAX;
      carry(day + 1, std::min(next - 1, day + data.StaleDays), f.DayLasts[i].SizeOnDisk);
    }
  }
  std::map<int64_t, TFleetDay> days;
  for (const TFleetDay& d : data.Days) days[d.Day] = d;
  for (size_t i = 0; i < carried.size(); ++i) {
    if (folders[i] == 0) continue;
    TFleetDay& d = days[first + static_cast<int64_t>(i)];
    d.Day = first + static_cast<int64_t>(i);
    d.Carried = carried[i];
    d.CarriedFolders = folders[i];
  }
  data.Days.clear();
  for (const auto& [day, d] : days) data.Days.push_back(d);
}

}  // namespace

std::vector<TScanPoint> DriveSeries(const std::vector<const TFleetFolder*>& folders) {
  struct TEvent {
    int64_t Utc, Size, Du;
    size_t Folder;
  };
  std::vector<TEvent> events;
  for (size_t k = 0; k < folders.size(); ++k)
    for (const TFleetPoint& p : folders[k]->Series) events.push_back({p.Utc, p.SizeOnDisk, p.DuSizeOnDisk, k});
  std::sort(events.begin(), events.end(), [](const TEvent& a, const TEvent& b) {
    if (a.Utc != b.Utc) return a.Utc < b.Utc;
    if (a.Folder != b.Folder) return a.Folder < b.Folder;
    return a.Size < b.Size;
  });
  std::vector<std::optional<int64_t>> latest(folders.size()), latest_du(folders.size());
  size_t known = 0, without_du = 0;  // folders whose latest size has no du's figure
  int64_t sum = 0, du_sum = 0;
  std::vector<TScanPoint> series;
  for (size_t i = 0; i < events.size(); ++i) {
    const TEvent& e = events[i];
    if (!latest[e.Folder]) ++known;
    else if (*latest_du[e.Folder] < 0) --without_du;
    sum += e.Size - latest[e.Folder].value_or(0);
    latest[e.Folder] = e.Size;
    if (e.Du < 0) ++without_du;
    du_sum += std::max<int64_t>(e.Du, 0) - std::max<int64_t>(latest_du[e.Folder].value_or(0), 0);
    latest_du[e.Folder] = e.Du;
    // One point per second, once every folder has a size; du's sum where
    // every folder's latest size has it.
    if (known == folders.size() && (i + 1 == events.size() || events[i + 1].Utc != e.Utc))
      series.push_back(PointAt(e.Utc, sum, without_du == 0 ? du_sum : -1));
  }
  return series;
}

void ComputeFleet(TFleetData& data, const TWholeSeries& whole) {
  for (TFleetFolder& f : data.Folders) UseDuFigures(f);
  CarryForward(data);
  for (TFleetFolder& f : data.Folders) {
    f.AgeDays = static_cast<double>(data.NowUtc - f.LatestUtc) / kSecondsPerDay;
    f.Stale = f.AgeDays > data.StaleDays;
    bool needs_whole = false;
    f.Rate = WindowRate(FolderSeries(f), needs_whole, !f.SeriesWhole);
    if (needs_whole && whole) {
      whole(f);
      f.Rate = WindowRate(FolderSeries(f), needs_whole, false);
    }
    f.FilesOnly = f.FilesOnly || (f.Rate.Known && f.Rate.FilesOnly);
  }

  // The drives: the folders of a computer on one file system.
  // A folder of an unknown drive stands alone, after the known drives.
  std::map<std::tuple<std::string, bool, std::string>, std::vector<size_t>> groups;
  for (size_t i = 0; i < data.Folders.size(); ++i) {
    const TFleetFolder& f = data.Folders[i];
    groups[{f.Computer, f.DriveId.empty(), f.DriveId.empty() ? f.Folder : f.DriveId}].push_back(i);
  }
  data.Drives.clear();
  for (auto& [key, members] : groups) {
    TFleetDrive d;
    d.Computer = std::get<0>(key);
    d.DriveId = data.Folders[members.front()].DriveId;
    d.Stale = true;
    std::vector<const TFleetFolder*> folders;
    bool partial = false;
    for (size_t i : members) {
      TFleetFolder& f = data.Folders[i];
      f.Drive = data.Drives.size();
      folders.push_back(&f);
      partial = partial || !f.SeriesWhole;
      d.Folders.push_back(f.Folder);
      d.SizeOnDisk += f.SizeOnDisk;
      d.Stale = d.Stale && f.Stale;
      if (d.MountPoint.empty() || (!f.MountPoint.empty() && f.MountPoint.size() < d.MountPoint.size()))
        d.MountPoint = f.MountPoint.empty() ? f.Folder : f.MountPoint;
      if (f.LatestUtc > d.LatestUtc || d.Folders.size() == 1) {
        d.LatestUtc = f.LatestUtc;
        d.DriveFree = f.DriveFree;
        d.DriveTotal = f.DriveTotal;
      }
    }
    bool needs_whole = false;
    d.Rate = WindowRate(DriveSeries(folders), needs_whole, partial);
    if (needs_whole && whole) {
      for (size_t i : members)
        if (!data.Folders[i].SeriesWhole) whole(data.Folders[i]);
      d.Rate = WindowRate(DriveSeries(folders), needs_whole, false);
    }
    Forecast(d.Rate, d.DriveFree, d.LatestUtc, data.NowUtc, d.Full, d.FullUtc, d.FullPast,
             d.FullBeyond);
    for (size_t i : members) {
      TFleetFolder& f = data.Folders[i];
      f.Full = d.Full;
      f.FullUtc = d.FullUtc;
      f.FullPast = d.FullPast;
      f.FullBeyond = d.FullBeyond;
    }
    data.Drives.push_back(std::move(d));
  }
  std::sort(data.Folders.begin(), data.Folders.end(), FillsFirst);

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
    if (f.ChangeWeek) c.ChangeWeek = c.ChangeWeek.value_or(0) + *f.ChangeWeek;
    if (f.ChangeMonth) c.ChangeMonth = c.ChangeMonth.value_or(0) + *f.ChangeMonth;
    if (f.Rate.Known) c.BytesPerDay += f.Rate.BytesPerDay;
    if (f.FullUtc && (!c.FirstFullUtc || *f.FullUtc < *c.FirstFullUtc)) c.FirstFullUtc = f.FullUtc;
  }
  data.Computers.clear();
  for (auto& [name, c] : computers) data.Computers.push_back(c);

  data.Growers.clear();
  for (size_t i = 0; i < data.Folders.size(); ++i)
    if (data.Folders[i].Rate.Known && data.Folders[i].Rate.BytesPerDay > 0) data.Growers.push_back(i);
  std::stable_sort(data.Growers.begin(), data.Growers.end(), [&](size_t a, size_t b) {
    return data.Folders[a].Rate.BytesPerDay > data.Folders[b].Rate.BytesPerDay;
  });
  if (data.Growers.size() > kFleetGrowers) data.Growers.resize(kFleetGrowers);

  TFleetSummary& s = data.Summary;
  s = TFleetSummary{};
  s.Computers = static_cast<int64_t>(data.Computers.size());
  s.Folders = static_cast<int64_t>(data.Folders.size());
  s.Drives = static_cast<int64_t>(data.Drives.size());
  for (const TFleetComputer& c : data.Computers) s.StaleComputers += c.Stale ? 1 : 0;
  for (const TFleetFolder& f : data.Folders) {
    s.StaleFolders += f.Stale ? 1 : 0;
    s.FilesOnlyFolders += f.FilesOnly ? 1 : 0;
  }
  data.FillsSoonest.clear();
  for (size_t i = 0; i < data.Drives.size(); ++i) {
    const TFleetDrive& d = data.Drives[i];
    if (!d.FullUtc) continue;
    data.FillsSoonest.push_back(i);
    if (d.FullPast) {
      ++s.FullPast;
      continue;
    }
    const int64_t left = *d.FullUtc - data.NowUtc;
    s.FullWithin7 += left <= 7 * kSecondsPerDay ? 1 : 0;
    s.FullWithin30 += left <= 30 * kSecondsPerDay ? 1 : 0;
  }
  std::stable_sort(data.FillsSoonest.begin(), data.FillsSoonest.end(),
                   [&](size_t a, size_t b) { return *data.Drives[a].FullUtc < *data.Drives[b].FullUtc; });
  if (data.FillsSoonest.size() > kFleetFillsSoonest) data.FillsSoonest.resize(kFleetFillsSoonest);
}
