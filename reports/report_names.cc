/*
 * Picks file names that no other report holds. NumberedName makes the candidates,
 * ClaimDefaultReportName tries them in turn for one report, and TChartImages claims a whole set of
 * image names sharing one stamp. Claims stay held until Keep, and the destructor removes a set
 * that was not kept.
 */
#include "reports/report_names.h"

#include "platform/platform.h"
#include "reports/html_chart_render.h"
#include "util/errors.h"
#include "util/text.h"

namespace {
// Enough for every report of many runs in one second; beyond it something
// else is wrong with the folder.
constexpr int kMostNumbers = 100000;

std::string FolderOf(const std::string& name) {
  const size_t cut = name.rfind(platform::kPathDelim);
  return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}
}  // namespace

std::string NumberedName(const std::string& name, int n) {
  const size_t slash = name.rfind(platform::kPathDelim);
  size_t dot = name.rfind('.');
  // A dot before the last delimiter belongs to a folder, so the number goes at the end: "/a.b/r"
  // with 3 gives "/a.b/r_3".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = name.size();
  return name.substr(0, dot) + "_" + std::to_string(n) + name.substr(dot);
}

std::string ClaimDefaultReportName(const std::string& name, const std::set<std::string>& taken,
                                   platform::NameClaim& claim) {
  for (int n = 1; n <= kMostNumbers; ++n) {
    const std::string candidate = n == 1 ? name : NumberedName(name, n);
    if (taken.count(candidate)) continue;
    std::string error;
    switch (claim.Claim(candidate, error)) {
      case platform::NameClaim::kClaimed: return candidate;
      case platform::NameClaim::kTaken: continue;
      case platform::NameClaim::kFailed: return candidate;
    }
  }
  // Every number was taken: the plain name comes back unclaimed.
  return name;
}

TChartImages::TChartImages(const std::string& report_name, const std::string& stamp,
                           const std::vector<std::string>& stems)
    : FStems(stems) {
  const std::string report_folder = FolderOf(report_name);
  FFolder = report_folder + "data" + platform::kPathDelim;
  // One level only: a report folder that is missing fails the report.
  if (!platform::DirectoryExists(FFolder) &&
      (report_folder.empty() || platform::DirectoryExists(report_folder)))
    platform::CreateDirectories(report_folder + "data");
  // A candidate stamp counts only if every stem's name is free. The first taken name ends the
  // inner loop, and the claims made so far are dropped at the next try, so one report's images
  // always share a single stamp.
  for (int n = 1; n <= kMostNumbers; ++n) {
    const std::string candidate = n == 1 ? stamp : stamp + "_" + std::to_string(n);
    bool all = true;
    FClaims.clear();  // releases a partial set
    for (const std::string& stem : FStems) {
      std::string error;
      platform::NameClaim claim;
      const std::string image = ImageName(stem, candidate);
      switch (claim.Claim(image, error)) {
        case platform::NameClaim::kClaimed: FClaims.push_back(std::move(claim)); continue;
        case platform::NameClaim::kTaken: all = false; break;
        case platform::NameClaim::kFailed:
          FClaims.clear();
          throw EInOutError("Cannot create \"" + image + "\": " + error);
      }
      // Reached only after a taken name, since a claimed name continues with the next stem; it
      // ends the stems loop.
      break;
    }
    if (all) {
      FStamp = candidate;
      return;
    }
  }
  FClaims.clear();
  // The error names the first stem's image under the unnumbered stamp; with no stems, the stem
  // part is empty.
  throw EInOutError("Cannot create \"" + ImageName(stems.empty() ? "" : stems[0], stamp) +
                    "\": no free name");
}

TChartImages::~TChartImages() {
  // After Keep, FClaims is empty and nothing is removed.
  for (platform::NameClaim& claim : FClaims) claim.Remove();
}

std::string TChartImages::ImageName(const std::string& stem, const std::string& stamp) const {
  return FFolder + stem + stamp + ".png";
}

std::string TChartImages::Link(const std::string& stem) const { return "data/" + stem + FStamp + ".png"; }

void TChartImages::Save(const std::string& stem, const TChart& chart) {
  // Written under the stamp the constructor claimed.
  platform::WriteFileAtomically(ImageName(stem, FStamp), RenderChartPng(chart));
}

void TChartImages::Keep() {
  for (platform::NameClaim& claim : FClaims) claim.Keep();
  FClaims.clear();
}

TReportFormat ReportFormatOf(const std::string& file_name) {
  const std::string lower = AsciiLower(file_name);
  if (EndsWith(lower, ".htm") || EndsWith(lower, ".html")) return TReportFormat::Html;
  if (EndsWith(lower, ".csv")) return TReportFormat::Csv;
  return TReportFormat::Text;
}
