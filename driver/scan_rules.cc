/*
 * Collects the run's scan rules, words them for /test, and maps a /direct folder argument to the
 * folder to scan. ScanRulesOfRun reads custom.ini's Tarvelo section before the switches, so a
 * switch adds to or overrides what the file set. A bad value goes into Problems and the reading
 * goes on. DescribeScanRules opens the volume for /direct only to report on it, and
 * ScanFolderOfRun may clear the request's Volume.
 */
#include "driver/scan_rules.h"

#include <exception>

#include "config/command_line.h"
#include "config/ini_file.h"
#include "driver/globals.h"
#include "driver/scan_folder.h"
#include "driver/switches.h"
#include "platform/platform.h"
#include "scan/volume/open_volume.h"
#include "util/text.h"

namespace {

// One pattern a line, as du --exclude-from reads them: blanks at the end of
// a line (a CR too) are no part of the pattern, and a line of blanks holds
// none. A UTF-8 byte-order mark that an editor put first is dropped.
void AddPatternLines(std::string_view text, std::vector<std::string>& patterns) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    size_t stop = end;
    while (stop > start && std::string_view(" \t\r\v\f").find(text[stop - 1]) != std::string_view::npos) --stop;
    if (stop > start) patterns.emplace_back(text.substr(start, stop - start));
    start = end + 1;
  }
}

}  // namespace

TScanRules ScanRulesOfRun() {
  TScanRules rules;
  // Without SystemInfo the ini is not looked for, and only the switches count.
  if (SystemInfo) {
    const std::string ini = SystemInfo->AppPath + "custom.ini";
    if (platform::FileExists(ini)) {
      const TIniFile file(ini);
      rules.OneFileSystem = file.ReadInteger("Tarvelo", "OneFileSystem", 0) != 0;
#ifdef _WIN32
      // Where the volume can be opened (an elevated run, NTFS), it is read;
      // else the folder is walked without a word.
      if (file.ReadInteger("Tarvelo", "DirectRead", 0) != 0) {
        // The ini turns direct reading on with Asked false and no Volume, which tells it apart
        // from a /direct switch.
        rules.Direct.On = true;
        rules.Direct.Asked = false;
      }
#endif
      for (const std::string& pattern : file.Values("Tarvelo", "Exclude"))
        if (!pattern.empty()) rules.Excludes.push_back(pattern);
    }
  }
  // Switches are read after the ini, so /x or /direct turns on what the file left off. Entries 0
  // and 1 of CommandLine are not read as switches here.
  for (size_t i = 2; i < CommandLine.size(); ++i) {
    const std::string& argument = CommandLine[i];
    const std::string value = SwitchValue(argument);
    switch (ClassifyParameter(AsciiUpper(argument))) {
      case kParamHardLinks:
        // A value other than once or each leaves the rule as it was and records a problem; a later
        // good value still replaces it.
        if (AsciiUpper(value) == "EACH")
          rules.HardLinks = THardLinkRule::Each;
        else if (AsciiUpper(value) == "ONCE")
          rules.HardLinks = THardLinkRule::Once;
        else
          rules.Problems.push_back("\"" + PrintableText(argument) + "\": the hard-link rule is once or each");
        break;
      case kParamOneFileSystem: rules.OneFileSystem = true; break;
      case kParamDirect:
        rules.Direct.On = true;
        rules.Direct.Asked = true;
        rules.Direct.Volume = value;
        break;
      case kParamExclude:
        if (value.empty())
          rules.Problems.push_back("\"" + PrintableText(argument) + "\": no pattern given");
        else
          rules.Excludes.push_back(value);
        break;
      case kParamExcludeFrom:
        try {
          // Thrown so that an empty value gets the same problem form as a file that cannot be
          // read.
          if (value.empty()) throw std::runtime_error("no file given");
          AddPatternLines(platform::ReadWholeFile(value), rules.Excludes);
        } catch (const std::exception& e) {
          rules.Problems.push_back("\"" + PrintableText(argument) + "\": " + e.what());
        }
        break;
      default: break;
    }
  }
  return rules;
}

std::vector<std::string> DescribeScanRules(const TScanRules& rules, const std::string& folder) {
  std::vector<std::string> lines;
  for (const std::string& problem : rules.Problems) lines.push_back("ERROR " + problem);
  lines.push_back(rules.HardLinks == THardLinkRule::Once
                      ? "Will count a file with several names (hard links) once."
                      : "Will count every name of a file with several names (hard links) (/hardlinks:each).");
  lines.push_back(rules.OneFileSystem ? "Will stay on the file system of the scanned folder."
                                      : "Will enter folders on other file systems.");
  if (rules.Direct.On) {
    // What the run would do: the volume found and opened, not read.
    platform::VolumeLocation where;
    std::string why;
    std::unique_ptr<volume::VolumeReader> reader;
    // LocateDirect fills why when it fails, and OpenVolume fills it when the volume will not open;
    // either way reader stays null.
    if (volume::LocateDirect(rules.Direct, folder, where, why)) reader = volume::OpenVolume(where.Device, why);
    if (reader)
      lines.push_back("Will read the volume directly (/direct): the " + reader->Describe() + ", folder " +
                      PrintableText(where.Inside) + ".");
    else
      lines.push_back("Will walk the folder: /direct cannot read its volume directly (" + PrintableText(why) + ").");
  }
  if (rules.Excludes.empty()) lines.push_back("No exclude patterns.");
  for (const std::string& pattern : rules.Excludes) lines.push_back("Will leave out: " + PrintableText(pattern));
  return lines;
}

std::string ScanFolderOfRun(volume::DirectRequest& request, const std::string& argument, bool& unmounted) {
  unmounted = false;
  if (!request.On || request.Volume.empty()) return ScanFolderOf(argument);
  std::string inside = argument;
  for (char& c : inside)
    if (c == '\\') c = '/';
  while (!inside.empty() && inside[0] == '/') inside.erase(0, 1);
  inside = "/" + inside;
  if (inside.back() != '/') inside += '/';
  platform::VolumeLocation where;
  std::string why;
  // Only a volume that has a mount point is scanned as a folder; a volume located but not mounted
  // falls through to the unmounted path.
  if (platform::LocateVolume(request.Volume, inside, where, why) && !where.MountPoint.empty()) {
    // Mounted: the folder there, its volume read as any folder's.
    std::string folder = where.MountPoint + inside.substr(1);
    for (char& c : folder)
      if (c == '/') c = platform::kPathDelim;
    // With Volume cleared, the request reads the volume of the mounted folder, as /direct with no
    // volume does.
    request.Volume.clear();
    return ScanFolderOf(folder);
  }
  // Unmounted: the path stays relative to the volume's root, and ScanFolderOf does not make it
  // absolute.
  unmounted = true;
  std::string folder = inside;
  for (char& c : folder)
    if (c == '/') c = platform::kPathDelim;
  return folder;
}
