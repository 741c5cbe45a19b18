// The text form of the fleet report: fixed-width tables.
#include <cmath>

#include "reports/fleet/fleet_format.h"
#include "reports/formatting.h"
#include "reports/growth/growth_format.h"
#include "util/text.h"

namespace {

// Names stay on their line: controls become "?".
std::string Name(const std::string& name) { return EscapeName(GroupLabel(name), true); }
// Names are never cut: a longer one pushes the rest of its line along.
std::string Left(const std::string& text, int width) {
  // Pads to `width` counted in UTF-16 units, never cuts, and always adds one separating space. For
  // example, "Anna" at width 16 gets 12 spaces and then one more space. A longer name gets only
  // the single space.
  const int length = static_cast<int>(Utf16Length(text));
  return text + std::string(length < width ? width - length : 0, ' ') + " ";
}
std::string Right(const std::string& text, int width) {
  // AddLeading adds one fill character more than needed, so a text no longer than `width` takes
  // width + 2 characters. For example, "7 days" at width 12 takes 14. A longer text is not cut and
  // takes its length + 1.
  return " " + TQvFormatting::AddLeading(text, width, ' ');
}

void Heading(TReportFile& f, const std::string& title) {
  f.Line(title);
  // The underline matches the title's length in UTF-16 units.
  f.Line(std::string(Utf16Length(title), '-'));
}

void WriteFolders(TReportFile& f, const TFleetData& d) {
  Heading(f, "Folders (what fills first and what went quiet first)");
  f.Line(Left("Computer", 16) + Left("Folder", 30) + Left("Latest scan", 19) + Left("Age", 18) +
         Right("Size on disk", 12) + Right("7 days", 12) + Right("30 days", 12) +
         Right("Growth per day", 32) + Right("Drive free", 12) + Right("Drive full", 12));
  // Unlike the HTML form, every folder is listed, with no row cap, in the order of Folders.
  for (const TFleetFolder& r : d.Folders)
    f.Line(Left(Name(r.Computer), 16) + Left(Name(r.Folder), 30) +
           Left(FleetLocalText(r.LatestLocal), 19) + Left(FleetAgeText(r), 18) +
           Right(FleetSizeText(r.SizeOnDisk), 12) + Right(FleetChangeText(r.ChangeWeek), 12) +
           Right(FleetChangeText(r.ChangeMonth), 12) + Right(FleetRateText(r), 32) +
           Right(FleetSizeText(r.DriveFree), 12) + Right(FleetFullText(r, d.NowUtc), 12) +
           (r.FilesOnly ? "  files only" : ""));
  if (d.Folders.empty()) f.Line("(none)");
  if (d.Summary.FilesOnlyFolders > 0) f.Line(FleetFilesOnlyText(d));
  f.Line("");
}

void WriteDrives(TReportFile& f, const TFleetData& d) {
  Heading(f, "Drives that fill soonest");
  f.Line(Left("Computer", 16) + Left("Drive", 30) + Right("Folders", 7) + Right("Drive full", 12) +
         Right("Drive free", 12) + Right("Growth per day", 32));
  // FillsSoonest holds indexes into Drives in the order they are printed.
  for (size_t i : d.FillsSoonest) {
    const TFleetDrive& r = d.Drives[i];
    f.Line(Left(Name(r.Computer), 16) + Left(Name(r.MountPoint), 30) +
           Right(std::to_string(r.Folders.size()), 7) + Right(FleetFullText(r, d.NowUtc), 12) +
           Right(FleetSizeText(r.DriveFree), 12) + Right(FleetRateText(r.Rate), 32));
  }
  if (d.FillsSoonest.empty()) f.Line("(none)");
  f.Line("");
}

void WriteComputers(TReportFile& f, const TFleetData& d) {
  Heading(f, "Computers");
  // The extra space after the Folders column is also put in each row, so the header and rows stay
  // aligned.
  f.Line(Left("Computer", 16) + Right("Folders", 7) + " " + Left("Latest scan (UTC)", 22) +
         Right("Size on disk", 12) + Right("7 days", 12) + Right("30 days", 12) +
         Right("Growth per day", 16) + Right("First full", 12));
  for (const TFleetComputer& c : d.Computers)
    f.Line(Left(Name(c.Computer), 16) + Right(std::to_string(c.Folders), 7) + " " +
           Left(FleetUtcText(c.LatestUtc) + (c.Stale ? " (stale)" : ""), 22) +
           Right(FleetSizeText(c.SizeOnDisk), 12) + Right(FleetChangeText(c.ChangeWeek), 12) +
           Right(FleetChangeText(c.ChangeMonth), 12) +
           Right(SignedSize(std::llround(c.BytesPerDay)), 16) +
           Right(c.FirstFullUtc ? FleetFullDayText(*c.FirstFullUtc, d.NowUtc) : "-", 12));
  if (d.Computers.empty()) f.Line("(none)");
  f.Line("");
}

void WriteGrowers(TReportFile& f, const TFleetData& d) {
  Heading(f, "Fastest growers");
  for (size_t i = 0; i < d.Growers.size(); ++i) {
    const TFleetFolder& r = d.Folders[d.Growers[i]];
    f.Line(Right(std::to_string(i + 1), 3) + " " + Left(Name(r.Computer), 16) +
           Left(Name(r.Folder), 30) + Right(FleetRateText(r), 32));
  }
  if (d.Growers.empty()) f.Line("(none)");
  f.Line("");
}

void WriteDays(TReportFile& f, const TFleetData& d) {
  Heading(f, "Size on disk of the fleet by day (UTC)");
  f.Line(Left("Day", 10) + Right("Size on disk", 12) + Right("Scanned", 8) + Right("Carried", 8));
  // Every day in Days is listed, including the report's own day, which the HTML charts leave out.
  // The size column is scanned plus carried, and the last two columns count the folders behind
  // each part.
  for (const TFleetDay& day : d.Days)
    f.Line(Left(FleetDayText(day.Day), 10) + Right(FleetSizeText(day.SizeOnDisk + day.Carried), 12) +
           Right(std::to_string(day.Folders), 8) + Right(std::to_string(day.CarriedFolders), 8));
  f.Line("");
}

}  // namespace

void WriteFleetText(TReportFile& f, const TFleetData& d) {
  f.Line("Tarvelo fleet report");
  // The source, problems and warnings go through PrintableText before they are printed.
  f.Line("Catalogue: " + PrintableText(d.Source) + ", " + std::to_string(d.CatalogueScans) +
         " scans; made " + FleetUtcText(d.NowUtc) + " UTC; stale after " +
         std::to_string(d.StaleDays) + " days");
  for (const std::string& p : d.Problems) f.Line("Problem: " + PrintableText(p));
  for (const std::string& w : d.Warnings) f.Line("Warning: " + PrintableText(w));
  f.Line("");
  // Drives come first, then folders, computers, growers and days.
  WriteDrives(f, d);
  WriteFolders(f, d);
  WriteComputers(f, d);
  WriteGrowers(f, d);
  WriteDays(f, d);
}
