#pragma once
// Live progress on standard error (the switch /p): entries and bytes so far,
// entries and folders per second and the folder being read while the tree
// is walked, and, when no entry has come for two seconds (a slow share),
// the folder the walk waits for;
// rows written of rows to write during the database export. On a terminal
// one line is redrawn in place; otherwise a plain line is written now and
// then. Each step ends with a final line. A direct read of a volume (/direct)
// shows the volume's records read of those in use before its walk; /dupes
// the files and bytes it has read of those it has to read. Nothing goes to standard output or
// the log.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "util/progress.h"

class TProgressDisplay : public ProgressReporter {
 public:
  // `update` is the stored "ProgressUpdate" (0 to 5: from several redraws a
  // second to one every few seconds); `columns` the terminal's width, 0 when
  // standard error is no terminal.
  TProgressDisplay(int update, int columns);
  ~TProgressDisplay() override;

  // Each folder counts once; an empty `folder` only brings the totals.
  void Walk(int64_t entries, int64_t bytes, std::string_view folder) override;
  void Export(std::string_view table, int64_t done, int64_t total) override;
  void Volume(int64_t done, int64_t total) override;
  void Hash(int64_t files, int64_t files_total, int64_t bytes, int64_t bytes_total) override;
  void StepEnded() override;

  // Erases the redrawn line, so that a message written next to standard
  // error starts a line of its own; the next redraw brings the line back.
  void ClearLine() override;

  // `text` fitted into `width` columns: cut in the middle, "..." between.
  static std::string Shortened(const std::string& text, size_t width);

 private:
  using Clock = std::chrono::steady_clock;
  bool Due();
  void Show(const std::string& prefix, std::string_view tail, bool final);
  double Seconds() const;
  std::string Totals() const;
  std::string HashFigures() const;
  void EndStep();
  // While the walk runs: says which folder it waits for when nothing has
  // come for a while.
  void Watch();
  void StopWatch(std::unique_lock<std::mutex>& lock);

  // The walk reports on its thread, the watch on its own; both draw.
  std::mutex FLock;
  std::condition_variable FWake;
  std::thread FWatch;
  bool FWatching = false;
  Clock::time_point FLastArrival;
  std::string FFolder;  // the folder entered last

  const int FColumns;
  Clock::duration FInterval;
  Clock::time_point FStepStart, FLastDraw;
  bool FInStep = false;
  bool FDrawn = false;  // a redrawn line is on the terminal
  enum class TStep { None, Walk, Export, Volume, Hash } FStep = TStep::None;
  int64_t FFolders = 0, FEntries = 0, FBytes = 0;
  std::string FTable;
  int64_t FDone = 0, FTotal = 0;
  int64_t FHashBytes = 0, FHashBytesTotal = 0;  // the files are FDone and FTotal
};
