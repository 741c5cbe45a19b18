#pragma once
// Names a report takes without ever replacing another report's files, so
// that runs started in the same second (one run's several reports, or
// several runs at once) each keep their own: a default report name, claimed
// as a new file, and the chart images beside a report.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/atomic_file.h"

struct TChart;

// `name` with "_<n>" before its extension ("r.htm", 2 gives "r_2.htm").
std::string NumberedName(const std::string& name, int n);

// Claims the first of `name`, name_2, name_3, ... that is not in `taken` and
// that no file or folder holds yet, as a new empty file that the report then
// replaces (held by `claim` until then). A name that cannot be created at all
// (a missing folder, no permission) is returned unclaimed, for the report
// itself to fail on and name the cause.
std::string ClaimDefaultReportName(const std::string& name, const std::set<std::string>& taken,
                                   platform::NameClaim& claim);

// The chart images of one report, in the "data" folder beside it, named
// "<stem><stamp>.png" (the stamp is yyyymmddhhmmss), or "<stem><stamp>_2.png"
// and so on when a report of the same second holds a name already. The names
// are claimed together when the images are made; a report that is not put in
// place takes its images with it.
class TChartImages {
 public:
  // Makes the "data" folder when the report's own folder exists; EInOutError
  // naming the image when the names cannot be claimed.
  TChartImages(const std::string& report_name, const std::string& stamp,
               const std::vector<std::string>& stems);
  TChartImages(const TChartImages&) = delete;
  TChartImages& operator=(const TChartImages&) = delete;
  ~TChartImages();  // removes the images of a report not kept

  // What follows the stem in each image's name, before ".png".
  const std::string& Stamp() const { return FStamp; }
  // The image as the report links it: "data/<stem><stamp>.png".
  std::string Link(const std::string& stem) const;
  // Draws the chart into its image; EInOutError naming the image when it
  // cannot be written.
  void Save(const std::string& stem, const TChart& chart);
  // The report is in place: its images stay.
  void Keep();

 private:
  std::string ImageName(const std::string& stem, const std::string& stamp) const;

  std::string FFolder;  // the data folder, with delimiter
  std::string FStamp;
  std::vector<std::string> FStems;
  std::vector<platform::NameClaim> FClaims;
};

// The form a report takes by its file name's extension: ".htm" or ".html" an
// HTML page, ".csv" CSV, any other text.
enum class TReportFormat { Text, Csv, Html };
TReportFormat ReportFormatOf(const std::string& file_name);
