/*
 * Implements TProgressDisplay. Each reporter call locks FLock and, when a new kind of step begins,
 * ends the step before it with a final line; Walk does this only after a Volume step. A call then
 * draws only when Due says the interval has passed. During a walk a second thread runs Watch,
 * which draws a waiting line when no folder has arrived for two seconds; Export, Hash, StepEnded
 * and the destructor stop it through StopWatch. Show fits lines to the terminal width and redraws
 * them in place, or writes whole lines when there is no terminal.
 */
#include "driver/progress_display.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "scan/conversions.h"
#include "util/text.h"

namespace {

// Redraw intervals on a terminal and line intervals elsewhere, in
// milliseconds, by "ProgressUpdate".
constexpr int kTerminalMs[] = {100, 250, 500, 1000, 2000, 5000};
// Both tables are indexed by the clamped update level: level 0 redraws a terminal every 100 ms but
// writes a plain line only every 2 s.
constexpr int kLineMs[] = {2000, 5000, 10000, 20000, 30000, 60000};
// A rate over less time than this says more about the clock than the walk.
constexpr double kRateSeconds = 0.5;
// Without a new folder for this long, the line says what the walk waits for.
constexpr auto kQuietWalk = std::chrono::seconds(2);

// Columns a text takes: one per character (UTF-8 lead bytes).
size_t Columns(std::string_view text) {
  size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted, so "é" (C3 A9) takes one
  // column.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The first `columns` characters of `text` (or the last, with `from_end`).
std::string_view Take(std::string_view text, size_t columns, bool from_end) {
  if (!from_end) {
    size_t i = 0, n = 0;
    for (; i < text.size(); ++i) {
      // n++ == columns first holds at the lead byte after the first `columns` characters, so the
      // cut lands on a character boundary: "aéb" with 2 gives "aé".
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && n++ == columns) break;
    }
    return text.substr(0, i);
  }
  size_t i = text.size(), n = 0;
  // Stepping back until `columns` lead bytes have been passed makes the suffix start on a lead
  // byte.
  while (i > 0 && n < columns) {
    --i;
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
  }
  return text.substr(i);
}

}  // namespace

TProgressDisplay::TProgressDisplay(int update, int columns) : FColumns(columns) {
  // Out-of-range levels are clamped, so 9 becomes 5: 5000 ms on a terminal, 60000 ms elsewhere.
  const int level = std::clamp(update, 0, 5);
  FInterval = std::chrono::milliseconds(columns > 0 ? kTerminalMs[level] : kLineMs[level]);
}

TProgressDisplay::~TProgressDisplay() {
  std::unique_lock<std::mutex> lock(FLock);
  StopWatch(lock);
}

void TProgressDisplay::StopWatch(std::unique_lock<std::mutex>& lock) {
  if (!FWatch.joinable()) return;
  FWatching = false;
  FWake.notify_all();
  // Watch holds FLock except while it waits, so joining with the lock held could hang; the lock is
  // taken again before StopWatch returns.
  lock.unlock();
  FWatch.join();
  lock.lock();
}

void TProgressDisplay::Watch() {
  std::unique_lock<std::mutex> lock(FLock);
  while (FWatching) {
    // Watch wakes every 250 ms to check the quiet time, or at once when StopWatch clears
    // FWatching.
    FWake.wait_for(lock, std::chrono::milliseconds(250));
    if (!FWatching || FStep != TStep::Walk || FFolder.empty()) continue;
    const Clock::time_point now = Clock::now();
    const auto quiet = now - FLastArrival;
    // A waiting line needs two seconds without a new folder and is drawn at most once per interval
    // and at most once a second, so even a 100 ms interval gives at most one per second.
    if (quiet < kQuietWalk || now - FLastDraw < std::max<Clock::duration>(FInterval, std::chrono::seconds(1)))
      continue;
    FLastDraw = now;
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(quiet).count();
    Show(Totals() + ": waiting " + std::to_string(waited) + " s for ", FFolder, false);
  }
}

std::string TProgressDisplay::Totals() const {
  const double seconds = Seconds();
  std::string text = std::to_string(FEntries) + " entries, " + TConvert::ConvertToUsefulUnit(FBytes);
  // Rates are left out until half a second has passed.
  if (seconds >= kRateSeconds)
    text += ", " + std::to_string(static_cast<int64_t>(FEntries / seconds)) + " entries/s, " +
            std::to_string(static_cast<int64_t>(FFolders / seconds)) + " folders/s";
  return text;
}

std::string TProgressDisplay::Shortened(const std::string& text, size_t width) {
  if (Columns(text) <= width) return text;
  if (width <= 3) return std::string(Take(text, width, false));
  // At width 10, head is 3 and tail is 4, so "abc...wxyz" takes exactly 10 columns; an odd
  // remainder goes to the tail.
  const size_t head = (width - 3) / 2, tail = width - 3 - head;
  return std::string(Take(text, head, false)) + "..." + std::string(Take(text, tail, true));
}

double TProgressDisplay::Seconds() const {
  return std::chrono::duration<double>(Clock::now() - FStepStart).count();
}

bool TProgressDisplay::Due() {
  const Clock::time_point now = Clock::now();
  if (now - FLastDraw < FInterval) return false;
  // A true answer uses up the slot, so the next draw waits a full interval from now.
  FLastDraw = now;
  return true;
}

void TProgressDisplay::Walk(int64_t entries, int64_t bytes, std::string_view folder) {
  std::unique_lock<std::mutex> lock(FLock);
  if (FStep != TStep::Walk) {
    if (FStep == TStep::Volume) EndStep();
    FStep = TStep::Walk;
    FStepStart = Clock::now();
    FLastDraw = FStepStart - FInterval;  // the first folder shows at once
    FFolders = 0;
    // The watch thread starts once and runs until Export, Hash, StepEnded or the destructor stops
    // it.
    if (!FWatch.joinable()) {
      FWatching = true;
      FWatch = std::thread([this] { Watch(); });
    }
  }
  FEntries = entries;
  FBytes = bytes;
  if (folder.empty()) return;  // the totals at the end of the walk
  ++FFolders;
  FLastArrival = Clock::now();
  FFolder.assign(folder);
  if (!Due()) return;
  Show(Totals() + ": ", folder, false);
}

void TProgressDisplay::Export(std::string_view table, int64_t done, int64_t total) {
  std::unique_lock<std::mutex> lock(FLock);
  // The watch stops before any export line is drawn, so it cannot put a waiting line over one.
  StopWatch(lock);
  // A new table counts as a new step, so each table gets its own final line.
  if (FStep != TStep::Export || table != FTable) {
    if (FStep != TStep::None) EndStep();
    FStep = TStep::Export;
    FTable = table;
    FStepStart = Clock::now();
    FLastDraw = FStepStart - FInterval;
  }
  FDone = done;
  FTotal = total;
  // On a terminal the last row is drawn even when it is not due, so the line ends on the full
  // count.
  if (!Due() && done != total) return;
  if (done == total && FColumns == 0) return;  // the final line says it
  Show("Writing the " + FTable + ": ", std::to_string(done) + " of " + std::to_string(total) + " rows", false);
}

void TProgressDisplay::Volume(int64_t done, int64_t total) {
  std::unique_lock<std::mutex> lock(FLock);
  if (FStep != TStep::Volume) {
    if (FStep != TStep::None) EndStep();
    FStep = TStep::Volume;
    FStepStart = Clock::now();
    FLastDraw = FStepStart - FInterval;
  }
  FDone = done;
  FTotal = total;
  if (!Due()) return;
  Show("Reading the volume: ", std::to_string(done) + " of " + std::to_string(total) + " records in use", false);
}

void TProgressDisplay::Hash(int64_t files, int64_t files_total, int64_t bytes, int64_t bytes_total) {
  std::unique_lock<std::mutex> lock(FLock);
  StopWatch(lock);
  if (FStep != TStep::Hash) {
    if (FStep != TStep::None) EndStep();
    FStep = TStep::Hash;
    FStepStart = Clock::now();
    FLastDraw = FStepStart - FInterval;
  }
  FDone = files;
  FTotal = files_total;
  FHashBytes = bytes;
  FHashBytesTotal = bytes_total;
  if (!Due()) return;
  Show("Reading for duplicates: ", HashFigures(), false);
}

std::string TProgressDisplay::HashFigures() const {
  return std::to_string(FDone) + " of " + std::to_string(FTotal) + " files, " +
         TConvert::ConvertToUsefulUnit(FHashBytes) + " of " + TConvert::ConvertToUsefulUnit(FHashBytesTotal);
}

void TProgressDisplay::StepEnded() {
  std::unique_lock<std::mutex> lock(FLock);
  StopWatch(lock);
  EndStep();
}

void TProgressDisplay::EndStep() {
  const double seconds = Seconds();
  char took[32];
  std::snprintf(took, sizeof took, " in %.1f s", seconds);
  if (FStep == TStep::Walk) {
    std::string rate;
    // The walk's final line adds the folder count and, after half a second, the rates over the
    // whole step.
    if (seconds >= kRateSeconds)
      rate = " (" + std::to_string(static_cast<int64_t>(FEntries / seconds)) + " entries/s, " +
             std::to_string(static_cast<int64_t>(FFolders / seconds)) + " folders/s)";
    Show(std::to_string(FEntries) + " entries, " + TConvert::ConvertToUsefulUnit(FBytes) + ", " +
             std::to_string(FFolders) + " folders" + took + rate,
         "", true);
  } else if (FStep == TStep::Export) {
    Show("Written the " + FTable + ": ", std::to_string(FDone) + " of " + std::to_string(FTotal) + " rows" + took,
         true);
  } else if (FStep == TStep::Volume) {
    Show("Read the volume: ", std::to_string(FDone) + " of " + std::to_string(FTotal) + " records in use" + took,
         true);
  } else if (FStep == TStep::Hash) {
    Show("Read for duplicates: ", HashFigures() + took, true);
  }
  // With FStep at None and FFolder empty, Watch has nothing to draw.
  FStep = TStep::None;
  FFolder.clear();
}

void TProgressDisplay::ClearLine() {
  std::lock_guard<std::mutex> lock(FLock);
  if (!FDrawn) return;
  platform::WriteStandardError("\r\x1b[K");
  FDrawn = false;
}

void TProgressDisplay::Show(const std::string& prefix, std::string_view tail, bool final) {
  // Names may hold control characters or bytes that are no text: shown as
  // "?" and U+FFFD, so nothing can move the cursor.
  std::string line = PrintableText(prefix);
  std::string rest = PrintableText(tail);
  // Every caller holds FLock, so the walk thread and the watch thread never interleave their
  // output.
  std::string out;
  if (FColumns > 0) {
    // One column is left free so the line never reaches the terminal's last column; with 80
    // columns and a 30-column prefix, the tail gets 49.
    const size_t width = static_cast<size_t>(FColumns) - 1;
    const size_t used = Columns(line);
    // A prefix that fills the width is shortened itself and the tail is dropped.
    line = used >= width ? Shortened(line, width) : line + Shortened(rest, width - used);
    out = "\r" + line + "\x1b[K";
    if (final) out += "\n";
    // After a final line the cursor already stands on a fresh line, so ClearLine has nothing to
    // erase.
    FDrawn = !final;
  } else {
    out = line + rest + "\n";
  }
  // The console writer shows the text in the console's own way (UTF-16 on
  // Windows, the locale's character set on Linux).
  platform::WriteStandardError(out);
}
