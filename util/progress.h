#pragma once
// Live progress of the long steps of a run: the walk, the database export
// and the reading of files for duplicates. The steps report what they have done; what (if anything) is shown
// is up to the reporter installed for the run. Without one, nothing is shown
// and the calls cost a pointer test.
#include <cstdint>
#include <string_view>

class ProgressReporter {
 public:
  virtual ~ProgressReporter() = default;
  // The walk has read `entries` entries holding `bytes` bytes so far and is
  // listing `folder`.
  virtual void Walk(int64_t entries, int64_t bytes, std::string_view folder) = 0;
  // `done` of `total` rows of the step `step` ("file table") are written.
  virtual void Export(std::string_view step, int64_t done, int64_t total) = 0;
  // A volume's own tables are read: `done` of `total` records in use (total
  // 0 while not known).
  virtual void Volume(int64_t /*done*/, int64_t /*total*/) {}
  // The search for duplicate files has read `files` of the `files_total`
  // files and `bytes` of the `bytes_total` bytes it has to read so far (the
  // totals grow as it finds which files need their whole content read).
  virtual void Hash(int64_t /*files*/, int64_t /*files_total*/, int64_t /*bytes*/, int64_t /*bytes_total*/) {}
  // The step that reported last has ended.
  virtual void StepEnded() = 0;
  // Takes the live line off the screen, so a status line written now stands
  // on a line of its own; the next report draws it again.
  virtual void ClearLine() = 0;
};

// Installs the reporter of the run (nullptr: none). Not owned.
void SetProgressReporter(ProgressReporter* reporter);
ProgressReporter* CurrentProgressReporter();

inline void ReportWalkProgress(int64_t entries, int64_t bytes, std::string_view folder) {
  if (ProgressReporter* r = CurrentProgressReporter()) r->Walk(entries, bytes, folder);
}
inline void ReportExportProgress(std::string_view step, int64_t done, int64_t total) {
  if (ProgressReporter* r = CurrentProgressReporter()) r->Export(step, done, total);
}
inline void ReportVolumeProgress(int64_t done, int64_t total) {
  if (ProgressReporter* r = CurrentProgressReporter()) r->Volume(done, total);
}
inline void ReportHashProgress(int64_t files, int64_t files_total, int64_t bytes, int64_t bytes_total) {
  if (ProgressReporter* r = CurrentProgressReporter()) r->Hash(files, files_total, bytes, bytes_total);
}
inline void ClearProgressLine() {
  if (ProgressReporter* r = CurrentProgressReporter()) r->ClearLine();
}
inline void ReportStepEnded() {
  if (ProgressReporter* r = CurrentProgressReporter()) r->StepEnded();
}
