#include "config/language_handler.h"

#include "config/language_texts.h"
#include "config/system_global.h"
#include "platform/platform.h"
#include "util/errors.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/text.h"

std::vector<std::string> LanguageStrings;
std::vector<std::string> UnitStrings;

namespace {
constexpr size_t kUnitSymbols = 5;  // bytes, kilo, mega, giga, tera

// The files the texts came from, for the message about a missing text.
std::string g_language_file;
std::string g_units_file;

// A text the program asks for and the file does not hold: the installation is
// incomplete, whatever else the run did.
[[noreturn]] void MissingText(const char* kind, const std::string& file, const char* item, int index) {
  NoteExitCode(kExitInstallation);
  throw EListError("List index out of bounds (" + std::to_string(index) + "): the " + kind + " \"" +
                   file + "\" has no " + item + " " + std::to_string(index));
}
}  // namespace

std::array<std::string, 13> MagnitudeBandLabels = {
    "<=1$K",         "1$K<=1$M",     "1$M<=10$M",    "10$M<=50$M",   "50$M<=100$M",
    "100$M<=150$M", "150$M<=200$M", "200$M<=250$M", "250$M<=500$M", "500$M<=1$G",
    "1$G<=2$G",     "2$G<=5$G",     ">5$G"};

const std::string& LanguageText(int index) {
  if (index < 0 || index >= static_cast<int>(LanguageStrings.size()))
    MissingText("language file", g_language_file, "text", index);
  return LanguageStrings[index];
}

const std::string& UnitText(int index) {
  if (index < 0 || index >= static_cast<int>(UnitStrings.size()))
    MissingText("units file", g_units_file, "symbol", index);
  return UnitStrings[index];
}

std::string TLanguageHandler::GetLanguageSymbol(int number) {
  static const char* kSymbols[] = {"uk", "nl", "fr", "de", "it", "pt", "es",
                                   "sw", "cz", "hu", "us", "ru", "cat"};
  if (number < 0 || number > 12) return "uk";
  return kSymbols[number];
}

namespace {
bool LoadLines(const std::string& file_name, std::vector<std::string>& lines) {
  if (!platform::FileExists(file_name)) return false;
  std::string text;
  if (!platform::ReadWholeFile(file_name, text)) return false;
  if (StartsWith(text, "\xEF\xBB\xBF")) text.erase(0, 3);  // byte-order mark
  lines = SplitLines(text);
  return true;
}

std::string LanguageFolder(const std::string& symbol) {
  const char d = platform::kPathDelim;
  return SystemInfo->AppPath + "data" + d + "languages" + d + symbol + d;
}

[[noreturn]] void MissingFile(const std::string& what, const std::string& path) {
  LogError(what + " \"" + path + "\"");
  // Without this line the run would end in silence.
  ReportError("missing installation file \"" + path + "\"", kExitInstallation);
  ExitProgram(kExitInstallation);
}

// A file cut short (a failed copy, a full disk during installation) would
// end the run later, when a report asks for a text it lacks: it is refused
// at start-up like a missing one, before anything is written.
void CheckComplete(const std::string& path, size_t lines, size_t needed) {
  if (lines >= needed) return;
  const std::string why = "Incomplete installation file \"" + path + "\": " + std::to_string(lines) +
                          " lines, " + std::to_string(needed) + " needed";
  ReportError(why, kExitInstallation);
  ExitProgram(kExitInstallation);
}
}  // namespace

bool TLanguageHandler::LoadLanguage(const std::string& file_name) {
  LogInfo("Loading language");
  g_language_file = file_name;
  return LoadLines(file_name, LanguageStrings);
}

bool TLanguageHandler::LoadUnits(const std::string& file_name) {
  LogInfo("Loading units");
  g_units_file = file_name;
  return LoadLines(file_name, UnitStrings);
}

void TLanguageHandler::InitLanguage(int number) {
  std::string path = LanguageFolder(GetLanguageSymbol(number)) + "language.txt";
  if (!platform::FileExists(path)) {
    number = 0;
    path = LanguageFolder(GetLanguageSymbol(0)) + "language.txt";
  }
  if (!LoadLanguage(path)) MissingFile("Language file missing", path);
  CheckComplete(path, LanguageStrings.size(), lt::kHighestText + 1);

  path = LanguageFolder(GetLanguageSymbol(number)) + "units.txt";
  if (!platform::FileExists(path)) path = LanguageFolder(GetLanguageSymbol(0)) + "units.txt";
  if (!LoadUnits(path)) MissingFile("Language unit file missing", path);
  CheckComplete(path, UnitStrings.size(), kUnitSymbols);

  for (std::string& label : MagnitudeBandLabels) {
    label = ReplaceAll(label, "$K", UnitText(1));
    label = ReplaceAll(label, "$M", UnitText(2));
    label = ReplaceAll(label, "$G", UnitText(3));
  }
}
