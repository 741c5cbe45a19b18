/*
 * Writes the banners, the help texts and the usage document for the help switches. Every line goes
 * through WriteRaw, so a failed write to standard output throws. ProcessHelp checks in order: no
 * argument gives the short banner, and a help switch gives one switch's help or the full help with
 * the switch table's list. --version gives the version line, and /u opens or prints the usage
 * document. Each branch ends with ExitProgram, so returning from ProcessHelp means none of them
 * applied.
 */
#include "driver/help.h"

#include <cstdio>

#include "config/qv_windows.h"
#include "config/utility.h"
#include "driver/globals.h"
#include "driver/switch_table.h"
#include "driver/switches.h"
#include "driver/usage_section.h"
#include "platform/platform.h"
#include "util/errors.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/text.h"

namespace {

const char kReleaseDate[] = "Released January 18th 2019";
const char kWebSite[] = "https://www.kestrovia.com/tarvelo/";
const char kProductSite[] = "https://www.kestrovia.com/quorvane/";
const char kSupportSite[] = "https://www.kestrovia.com/support/";

// Throwing on a failed write stops help output at the first line that cannot be written.
void WriteRaw(const std::string& text) {
  if (!platform::WriteStandardOutput(text))
    throw EInOutError("cannot write to standard output");
}

std::string Blanks(int count) { return std::string(count, ' '); }

std::string CopyrightLine() {
  return "  Copyright (c) Kestrovia Software 2008-" + TUtility::GetCurrentYear();
}

std::string UsageDocumentPath() {
  return SystemInfo->AppPath + "help" + platform::PathDelimStr() + "usage.txt";
}

// On a server or over ssh there is no viewer to hand the document to, so it
// is printed where the user is looking.
bool PrintUsageDocument(const std::string& path) {
  std::string content;
  if (!platform::ReadWholeFile(path, content)) return false;
  std::string text;
  // Each line is made valid UTF-8 and rejoined with "\n", and everything goes out in one write.
  for (const std::string& line : SplitLines(content)) text += ValidUtf8(line) + "\n";
  WriteRaw(text);
  return true;
}

// Every switch the program takes, one line each, grouped as the usage
// document groups them.
void WriteSwitchList() {
  WritePlainLine(" Every switch (\"Tarvelo /? SWITCH\" explains one):");
  // A heading is written whenever an entry's group differs from the one before. The table must
  // therefore list each group's entries together, or that group's heading repeats.
  const char* group = "";
  for (const TSwitchEntry& entry : SwitchTable()) {
    if (std::string_view(group) != entry.Group) {
      group = entry.Group;
      WritePlainLine("");
      WritePlainLine(std::string("  ") + group);
    }
    std::string head = std::string(entry.Name) + entry.Syntax;
    // Heads are padded to 24 columns so the colons align: "/sqlite" gets 17 blanks. A longer head
    // pushes its colon right.
    if (head.size() < 24) head.resize(24, ' ');
    WritePlainLine("    " + head + " : " + entry.Summary);
  }
  WritePlainLine("");
}

// "--help SWITCH": the usage document's part about the switch, else its
// line of the list.
void WriteSwitchHelp(const std::string& asked) {
  // A bare name gets a slash ("dupes" becomes "/dupes"); names starting with '-' keep their form.
  const std::string name = asked.empty() || asked[0] == '/' || asked[0] == '-' ? asked : "/" + asked;
  const TSwitchEntry* entry = FindSwitch(name);
  // A name that goes beyond its switch's word is refused like an unknown name, with the nearest
  // name suggested when there is one.
  if (!entry || SwitchWord(name).size() != name.size()) {
    const std::string nearest = NearestSwitchName(name);
    ReportError("no such switch: " + PrintableText(asked) +
                    (nearest.empty() ? "" : " (did you mean " + nearest + "?)"),
                kExitNotStarted);
    ExitProgram(kExitNotStarted);
  }
  std::string document;
  std::vector<std::string> lines;
  if (platform::ReadWholeFile(UsageDocumentPath(), document)) lines = UsageSection(document, entry->Name);
  // Falls back to the switch's table line when the document cannot be read or has no section for
  // it.
  if (lines.empty())
    lines.push_back("    " + std::string(entry->Name) + entry->Syntax + "  " + entry->Summary);
  for (const std::string& line : lines) WritePlainLine(line);
}

// What the help is asked about: the argument after the help switch (a
// switch's name, with or without its slash); else another switch of the
// command line ("tarvelo /prune /?"), by its name without its value; empty
// for the full help.
std::string HelpSubject() {
  // A help switch as the last argument has no follower and is passed over here. A following known
  // switch is cut to its word, and any other text is returned as given, to be checked by
  // WriteSwitchHelp.
  for (size_t i = 1; i + 1 < CommandLine.size(); ++i) {
    const TSwitchEntry* entry = FindSwitch(CommandLine[i]);
    if (!entry || entry->Code != kParamHelp) continue;
    const std::string& next = CommandLine[i + 1];
    const TSwitchEntry* subject = FindSwitch(next);
    return subject && subject->Code != kParamHelp ? std::string(SwitchWord(next)) : next;
  }
  // With no argument after the help switch, the first other known switch on the command line is
  // the subject.
  for (size_t i = 1; i < CommandLine.size(); ++i)
    if (const TSwitchEntry* entry = FindSwitch(CommandLine[i]); entry && entry->Code != kParamHelp)
      return std::string(SwitchWord(CommandLine[i]));
  return "";
}

}  // namespace

void WritePlainLine(const std::string& text) {
  WriteRaw(PrintableText(text) + "\n");
}

const std::string& VersionLine() {
  // The line's form is the product's; the bitness is this build's.
  static const std::string kBits = std::to_string(sizeof(void*) * 8) + "-bit";
  // Built once; on a 64-bit build the bitness text reads "64-bit".
  static const std::string kLine = "Tarvelo (" + kBits + ") 2.0.6 " + kBits;
  return kLine;
}

// The version, release and copyright lines both banners open with.
void WriteBannerHead() {
  WritePlainLine("");
  WritePlainLine("  " + VersionLine());
  WritePlainLine(Blanks(14) + kReleaseDate);
  WritePlainLine("");
  WritePlainLine(CopyrightLine());
  WritePlainLine("");
}

// The banner shown when the program is run with no argument at all.
void WriteShortBanner() {
  WriteBannerHead();
  WritePlainLine("   AppPath : " + SystemInfo->AppPath);
  WritePlainLine("   DataPath: " + SystemInfo->UsersPath);
  WritePlainLine("");
  WritePlainLine(Blanks(6) + kWebSite);
  WritePlainLine(Blanks(6) + kProductSite);
  WritePlainLine("");
  WritePlainLine(Blanks(6) + kSupportSite);
  WritePlainLine("");
  WritePlainLine("  Use \"Tarvelo /?\" for simple help.");
  WritePlainLine("  Use \"Tarvelo /u\" to open the usage document.");
  WritePlainLine("");
}

void WriteUsageBanner() {
  WritePlainLine("");
  WritePlainLine("      " + VersionLine());
  WritePlainLine(Blanks(18) + kReleaseDate);
  WritePlainLine(Blanks(2) + kWebSite);
  WritePlainLine("");
}

// The fixed usage lines come first, then the full switch list from the switch table.
void WriteFullHelp() {
  static const char* const kUsageLines[] = {
      "  Usage:",
      "",
      "    Tarvelo <folder to scan>",
      "",
      "    /csv{options};filename : output CSV to <filename>",
      "    /htm{options};filename : output HTML to <filename>",
      "    /txt{options};filename : output Text to <filename>",
      "    /xml{options};filename : output XML to <filename>",
      "    /xfl{options};filename : output XML file list to <filename>",
      "    /ncdu;filename         : output ncdu JSON export to <filename>",
      // The database is enabled by /sqlite (or /odbc below); there is no
      // switch of its own for the folder-history update.
      "    /sqlite                : enable database update",
      "",
      "    /odbc                  : write to odbc database instead of sqlite",
      "",
      "    /dbstructured          : write out in alternate database format",
      "    /systemtable:name      : used with above, set system table name",
      "    /datatable:name        : used with above, set data table name",
      "",
      "",
      " Add option /open after report to open it automatically.",
      "",
      " Saves to default output folder if filename not specified.",
      " (Quorvane data folder, or Tarvelo install)",
      "",
  };
  WriteBannerHead();
  WritePlainLine(Blanks(6) + kWebSite);
  WritePlainLine(Blanks(6) + kProductSite);
  WritePlainLine("");
  WritePlainLine(Blanks(6) + kSupportSite);
  WritePlainLine("");
  WritePlainLine("    AppPath : " + SystemInfo->AppPath);
  WritePlainLine("    DataPath: " + SystemInfo->UsersPath);
  WritePlainLine("");
  for (const char* line : kUsageLines) WritePlainLine(line);
  WriteSwitchList();
}

bool HelpRequested() {
  for (const char* form : {"/?", "/h", "--help", "-h"})
    if (SwitchPresent(form)) return true;
  return false;
}

void ProcessHelp() {
  // Only the program name is present, so the short banner is shown and the run ends.
  if (CommandLine.size() < 2) {
    WriteShortBanner();
    ExitProgram(kExitOk);
  }
  if (HelpRequested()) {
    if (const std::string subject = HelpSubject(); !subject.empty())
      WriteSwitchHelp(subject);
    else
      WriteFullHelp();
    ExitProgram(kExitOk);
  }
  if (SwitchPresent("--version")) {
    WritePlainLine(VersionLine());
    ExitProgram(kExitOk);
  }
  if (SwitchPresent("/u")) {
    WriteUsageBanner();
    const std::string path = UsageDocumentPath();
    // A missing document ends the run with the installation status before anything is opened.
    if (!platform::FileExists(path)) {
      WritePlainLine("Cannot find usage document.");
      ReportError("incomplete installation: no usage document \"" + path + "\"", kExitInstallation);
      ExitProgram(kExitInstallation);
    }
    // A desktop session hands the file to its viewer. Without one it is printed, and a failed read
    // also ends with the installation status.
    if (platform::HasDesktopSession())
      TQvWindows::ExecuteFile(path);
    else if (!PrintUsageDocument(path)) {
      WritePlainLine("Cannot read usage document.");
      ReportError("cannot read the usage document \"" + path + "\"", kExitInstallation);
      ExitProgram(kExitInstallation);
    }
    ExitProgram(kExitOk);
  }
}
