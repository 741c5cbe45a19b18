/*
 * Parses /dupes arguments into options and runs the duplicate search once for each distinct set of
 * options on the command line. Each result is kept in a map keyed by smallest size and verify
 * flag. StartDuplicateCacheReading has to run before the walk so that the hash cache is read while
 * the walk runs. DuplicatesOfRun then hands that reading, a thread count, the cache file and
 * deferred folder totals to the first set of options of one combined search. WriteDuplicates and
 * DuplicatesAskedThisRun both go through DuplicatesOfRun, so asking again with the same options
 * returns the stored figures without a new search.
 */
#include "driver/duplicates_run.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "config/command_line.h"
#include "driver/globals.h"
#include "driver/report_driver.h"
#include "driver/switches.h"
#include "driver/walk_threads.h"
#include "platform/platform.h"
#include "reports/duplicates/duplicates_report.h"
#include "scan/duplicates/hash_cache.h"
#include "scan/display_tables.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/text.h"

namespace {

// Keyed by (MinSize, Verify). Probing with operator[] inserts a null entry, so a null entry means
// "not searched yet" and a filled one owns that search's figures.
std::map<std::pair<int64_t, bool>, std::unique_ptr<TDuplicateFigures>> Found;
// The figures DuplicatesOfRun returned last; DuplicatesAskedThisRun returns them without reading
// the command line again.
const TDuplicateFigures* Last = nullptr;
std::shared_ptr<THashCacheReading> CacheReading;  // started before the walk

// One cache file per scanned folder, named by PathKey of the folder, in a Duplicates folder under
// the users path.
std::string CacheFileOf(const std::string& folder) {
  const char d = platform::kPathDelim;
  return SystemInfo->UsersPath + "Tarvelo" + d + "Duplicates" + d + PathKey(folder, false) + ".hashes";
}

constexpr ErrorKind kUnreadFile = {"file could not be read to find duplicates",
                                   "files could not be read to find duplicates"};
constexpr size_t kSummaryGroups = 10;

// Reads a decimal count with an optional K, M, G or T suffix (either case), applied as a left
// shift: "4K" is 4 << 10 = 4096. Signs, blanks, a bare suffix and an empty text give nothing.
std::optional<int64_t> SizeOf(std::string_view text) {
  int shift = 0;
  if (!text.empty()) {
    switch (AsciiUpper(text.back())) {
      case 'K': shift = 10; break;
      case 'M': shift = 20; break;
      case 'G': shift = 30; break;
      case 'T': shift = 40; break;
      default: break;
    }
    if (shift) text.remove_suffix(1);
  }
  // At most 15 digits keeps value * 10 below INT64_MAX in the loop, since 10^15 is far under
  // 9.2e18.
  if (text.empty() || text.size() > 15 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  int64_t value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  // Refuses values the shift would overflow: INT64_MAX >> 40 is 8388607, so "8388607T" passes and
  // "9000000T" is refused.
  if (value > (INT64_MAX >> shift)) return std::nullopt;
  return value << shift;
}

}  // namespace

// Only the text before ';' counts, so the file name is ignored. Each colon-separated part after
// "/dupes" must be "verify" or a size, and any other part refuses the whole argument. This
// includes the empty part of "/dupes:" or "/dupes::verify". When several sizes are given, the last
// one wins.
std::optional<TDuplicateOptions> DuplicateOptionsOf(const std::string& argument) {
  const std::string_view head = std::string_view(argument).substr(0, argument.find(';'));
  size_t colon = head.find(':');
  if (!AsciiEqualNoCase(head.substr(0, colon), "/dupes")) return std::nullopt;
  TDuplicateOptions options;
  while (colon != std::string_view::npos) {
    const size_t next = head.find(':', colon + 1);
    // A part runs up to the next colon or to the end; with next at npos, substr takes the rest.
    const std::string_view part = head.substr(colon + 1, next == std::string_view::npos ? next : next - colon - 1);
    if (AsciiEqualNoCase(part, "verify")) {
      options.Verify = true;
    } else if (const auto size = SizeOf(part)) {
      // A size of 0 is raised to 1, so "/dupes:0" compares files of at least one byte.
      options.MinSize = std::max<int64_t>(*size, 1);
    } else {
      return std::nullopt;
    }
    colon = next;
  }
  return options;
}

const TDuplicateFigures& DuplicatesOfRun(const TDuplicateOptions& asked) {
  auto& slot = Found[{asked.MinSize, asked.Verify}];
  if (!slot) {
    // Every /dupes of the command line is found now, together: the hash
    // cache is read and written once for all, and a search finds what the
    // ones before it read.
    std::vector<TDuplicateOptions> all{asked};
    // Scans from index 2 as the other /dupes helpers here do. Options already searched, or already
    // queued, are skipped, so `asked` stays at all[0] and each set appears once.
    for (size_t i = 2; i < CommandLine.size(); ++i)
      if (ClassifyParameter(AsciiUpper(CommandLine[i])) == kParamDupes)
        if (const auto options = DuplicateOptionsOf(CommandLine[i]))
          if (!Found[{options->MinSize, options->Verify}] &&
              std::none_of(all.begin(), all.end(), [&](const TDuplicateOptions& o) {
                return o.MinSize == options->MinSize && o.Verify == options->Verify;
              }))
            all.push_back(*options);
    // Twice the walk's threads (its count for a network share included,
    // where every read is a round trip): a thread reading a file mostly
    // waits for the disk, and more reads in flight keep it busy (cold,
    // 20,000 files: 2.3-2.5 s with two reading threads, 1.2-1.5 s with four).
    all[0].Threads = std::min(2 * WalkThreads(ScanResult->ScanPath).Count, 64);
    all[0].CacheFile = CacheFileOf(ScanResult->ScanPath);
    all[0].CacheReading = CacheReading;
    // The lambda defers FolderTotalsOfRun until the search calls it.
    all[0].Totals = []() -> const TFolderTotals& { return FolderTotalsOfRun(); };
    std::vector<TDuplicateFigures> figures = FindDuplicates(*ScanResult, all);
    // Shared across all searches, so a file that two searches could not read is reported once.
    std::set<std::string> unread;  // a file each search left out is named once
    for (size_t k = 0; k < figures.size(); ++k) {
      const TDuplicateFigures& fig =
          *(Found[{all[k].MinSize, all[k].Verify}] = std::make_unique<TDuplicateFigures>(std::move(figures[k])));
      LogInfo("Duplicates: " + ReadingText(fig));
      char seconds[200];
      std::snprintf(seconds, sizeof seconds,
                    "Duplicates: %.2f s in all; stamps and edges %.2f s, whole files %.2f s, byte by byte %.2f s, "
                    "hash cache %.2f s",
                    fig.Seconds, fig.EdgeSeconds, fig.FullSeconds, fig.VerifySeconds, fig.CacheSeconds);
      LogInfo(seconds);
      LogInfo("Duplicates: stamps of " + std::to_string(fig.WalkStamps) + " files from the walk, " +
              std::to_string(fig.StampsByName) + " taken by name");
      for (const TUnreadCopy& u : fig.Unread)
        if (unread.insert(u.Path).second) ReportGroupedError(kUnreadFile, u.Cause, PrintableText(u.Path));
    }
    // slot was filled in the loop because all[0] is `asked`. The cache problem is taken from that
    // search's figures only.
    if (!slot->CacheProblem.empty())
      ReportWarning("duplicates: hash cache \"" + PrintableText(all[0].CacheFile) + "\": " + slot->CacheProblem);
    // Grouped errors are flushed once, after every search has added its unread files.
    FlushGroupedErrors();
  }
  Last = slot.get();
  return *slot;
}

// Returns the figures found last, if any. Otherwise it searches for the first well-formed /dupes;
// malformed ones are passed over.
const TDuplicateFigures* DuplicatesAskedThisRun() {
  if (Last) return Last;
  for (size_t i = 2; i < CommandLine.size(); ++i)
    if (ClassifyParameter(AsciiUpper(CommandLine[i])) == kParamDupes)
      if (const auto options = DuplicateOptionsOf(CommandLine[i])) return &DuplicatesOfRun(*options);
  return nullptr;
}

// Lowest MinSize over all well-formed /dupes: "/dupes:1M" with "/dupes:4K" gives 4096. With none,
// it stays -1.
int64_t DuplicateStampsFrom() {
  int64_t from = -1;
  for (size_t i = 2; i < CommandLine.size(); ++i)
    if (ClassifyParameter(AsciiUpper(CommandLine[i])) == kParamDupes)
      if (const auto options = DuplicateOptionsOf(CommandLine[i]))
        from = from < 0 ? options->MinSize : std::min(from, options->MinSize);
  return from;
}

// Needs ScanResult set, since the cache is named from its scan path. The shared pointer lets the
// search later read what this started.
void StartDuplicateCacheReading() {
  if (DuplicateStampsFrom() >= 0)
    CacheReading = std::make_shared<THashCacheReading>(CacheFileOf(ScanResult->ScanPath), ScanResult->ScanPath);
}

// The options are parsed again here, and a malformed argument only reports an error. The report is
// written to a file when one is named. Otherwise a summary of at most kSummaryGroups (10) groups
// goes to standard output as a single write.
void WriteDuplicates(const std::string& argument, const std::string& file_name) {
  const std::optional<TDuplicateOptions> options = DuplicateOptionsOf(argument);
  if (!options) {
    ReportError("\"" + PrintableText(argument) +
                "\": give /dupes, /dupes:MINSIZE (bytes, or with K, M, G or T) or /dupes:verify, then ;FILE if wanted");
    return;
  }
  TDuplicatesReport report;
  report.Scan = ScanResult;
  report.Figures = &DuplicatesOfRun(*options);
  for (int c = 0; c < kCategoryCount; ++c) report.CategoryNames[c] = CategoryNames[c];
  if (!file_name.empty()) {
    WriteDuplicatesReport(file_name, report);
    return;
  }
  std::string text;
  for (const std::string& line : DuplicatesSummaryLines(report, kSummaryGroups)) text += line + "\n";
  platform::WriteStandardOutput(text);
}
