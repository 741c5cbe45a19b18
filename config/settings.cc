/*
 * Loads the program's settings either from custom.ini beside the program (portable mode) or from
 * the per-user registry store, and falls back to each setting's default when a value is missing,
 * unreadable or out of range. LoadCustomSettings reads custom.ini first and sets
 * SettingsSaveLocation, which OpenSettings then uses to choose between the ini file and the
 * registry store. The Read...FromSettings methods query whichever store is open, and LoadLanguage
 * and LoadBasic bracket their reads with OpenSettings and CloseSettings. Problems found along the
 * way are collected once each in Problems rather than thrown. ProcessParameters, run afterwards,
 * lets command-line switches override what was loaded.
 */
#include "config/settings.h"

#include <algorithm>

#include "config/command_line.h"
#include "config/computer_name.h"
#include "config/display_texts.h"
#include "config/ini_file.h"
#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/preference_store.h"
#include "config/system_global.h"
#include "config/utility.h"
#include "platform/platform.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/text.h"

namespace {
// Registry reads ignore the section argument: every value, including TypeDescriptions, is looked
// up under this single key.
const char* const kRegistryKey = kPreferencesRegistryKey;
const char kPrefs[] = "Prefs";

// The name is joined to AppPath without a separator, so AppPath is expected to end with one.
std::string CustomIniPath() { return SystemInfo->AppPath + "custom.ini"; }

// LoadBasic never reads slot 0 (it is forced to white there); slots 1 to 19 are the defaults for
// "Chart Colour1" to "Chart Colour19".
constexpr int32_t kDefaultChartColours[20] = {
    0xFFFFFF, 0x9D9FFF, 0x70B7FE, 0x72F1FC, 0x73FCB7, 0xC5FD71, 0xEEFC72,
    0xFCCF72, 0xFC8D72, 0xFE79BE, 0xFE70F3, 0x99BDD5, 0x8C8C8C, 0xD1D1D1,
    0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
// One entry for each of Prefs_HTMLColour1 to Prefs_HTMLColour11, matching the 11 slots of
// HTMLColours.
constexpr int32_t kDefaultHtmlColours[11] = {0x990000, 0x000000, 0xFFFFFF, 0x990000,
                                             0x0000FF, 0xFF9900, 0xFFFFFF, 0x000000,
                                             0xFFFFFF, 0xDDDDDD, 0xCCCCCC};
}  // namespace

TSettingsObject::TSettingsObject() {
  Database.SQliteName = "Quorvane.db";
  // A monitoring plugin's standard output is its one line: /check silences
  // the status lines as /o does.
  General.ShowStatusOutput = !SwitchPresent("/o") && !SwitchPresent("/check");
  // ProcessParameters later replaces this with the state of /p alone.
  General.ShowProgress = General.ShowStatusOutput;
  Database.UseDatabase = false;
  Database.UseODBC = false;
  Database.UseSQlite = false;
  Optimisations.GetUserDetails = false;
  Optimisations.GetTempFiles = false;
}

TSettingsObject::~TSettingsObject() = default;

bool TSettingsObject::OpenSettings(bool /*read_only*/) {
  // Opening for reading never creates the store: a missing key or file reads
  // as defaults.
  if (CustomSettings.SettingsSaveLocation) {
    // In portable mode the registry store is not opened, and every read goes to the ini file.
    Fconfig = std::make_unique<TIniFile>(CustomIniPath());
    return true;
  }
  try {
    // If this throws, FReg stays empty, so every read returns its default, and opening still
    // reports success.
    FReg = OpenUserPreferences();
  } catch (const std::exception& e) {
    NoteProblem(e.what());  // a malformed registry file: every value keeps its default
  }
  return true;
}

// Resetting both stores means the next OpenSettings chooses the store afresh.
bool TSettingsObject::CloseSettings() {
  Fconfig.reset();
  FReg.reset();
  return true;
}

std::string TSettingsObject::ReadStringFromSettings(const std::string& section, const std::string& key,
                                                    const std::string& default_value) {
  if (Fconfig) return Fconfig->ReadString(section, key, default_value);
  if (FReg) {
    try {
      auto v = FReg->ReadString(kRegistryKey, key);
      // An empty stored text counts as missing: an empty Prefs_XMLOutput still yields "notepad".
      if (v && !v->empty()) return *v;
    } catch (const ERegistryException& e) {
      // A value of the wrong type is noted, and the default is returned.
      NoteProblem(e.what());
    }
  }
  return default_value;
}

int32_t TSettingsObject::ReadIntegerFromSettings(const std::string& section, const std::string& key,
                                                 int32_t default_value) {
  if (Fconfig) return Fconfig->ReadInteger(section, key, default_value);
  if (FReg) {
    try {
      auto v = FReg->ReadInteger(kRegistryKey, key);
      // A number above 0x7FFFFFFF turns negative here; 0xFFFFFFFF reads as -1.
      if (v) return static_cast<int32_t>(*v);
    } catch (const ERegistryException& e) {
      NoteProblem(e.what());
    }
  }
  return default_value;
}

int32_t TSettingsObject::ReadIntegerFromSettingsInputCheck(const std::string& section,
                                                           const std::string& key,
                                                           int32_t default_value, int32_t minimum,
                                                           int32_t maximum) {
  int32_t v = ReadIntegerFromSettings(section, key, default_value);
  // An out-of-range value is replaced by the default, not clamped: ProgressUpdate 9 with a range
  // of 0 to 5 gives 1.
  return (v < minimum || v > maximum) ? default_value : v;
}

bool TSettingsObject::ReadBoolFromSettings(const std::string& section, const std::string& key,
                                           bool default_value) {
  // Any nonzero stored number means true.
  return ReadIntegerFromSettings(section, key, default_value ? 1 : 0) != 0;
}

void TSettingsObject::LoadCustomSettings() {
  // Without custom.ini every field keeps its current value, and portable mode stays as it was.
  if (!platform::FileExists(CustomIniPath())) return;
  LogInfo("Loading from custom.ini");
  TIniFile ini(CustomIniPath());
  const auto& problems = ini.Problems();
  if (!problems.empty()) {
    // Only the first problem is quoted, plus a count of the rest: three problems add "(and 2 more
    // lines)", two add "(and 1 more line)".
    std::string text = "cannot read \"" + CustomIniPath() + "\", line " + std::to_string(problems[0].Line) +
                       ": " + problems[0].What;
    if (problems.size() > 1)
      text += " (and " + std::to_string(problems.size() - 1) + " more line" +
              (problems.size() == 2 ? ")" : "s)");
    NoteProblem(text);
  }
  if (ini.ReadInteger("Main", "useodbc", 0) != 0) {
    Database.UseODBC = true;
    // The connection string is read only when useodbc is nonzero.
    Database.ODBConnectionString = ini.ReadString("Main", "connectionstring", "");
    LogDebug("Using ODBC");
  } else {
    Database.UseODBC = false;
  }
  // Only the exact text "1" turns portable mode on.
  CustomSettings.SettingsSaveLocation = ini.ReadString("Main", "PortableMode", "0") == "1";
  Database.Catalogue = ini.ReadInteger("Main", "Catalogue", 1) != 0;
  Database.Spool = ini.ReadInteger("Main", "Spool", 0) != 0;
  BrowseReadOnly = ini.ReadInteger("Main", "BrowseReadOnly", 0) != 0;
  Database.PgConnection = ini.ReadString("Main", "PgConnection", "");
  Database.NativePostgreSql = ini.ReadInteger("Main", "NativePostgreSQL", 1) != 0;
  LoadStaleDays(ini);
  std::string computer_problem;
  // Called here so that a problem with the configured computer name is reported.
  ConfiguredComputerName(&computer_problem);
  if (!computer_problem.empty()) NoteProblem(computer_problem);
  CustomSettings.CopyPreferences = ini.ReadString("Main", "CopyPrefs", "0") == "1";
  LoadRetentionSettings(ini);
}

void TSettingsObject::LoadStaleDays(TIniFile& ini) {
  // A blank or missing key leaves `out` unchanged; a number outside least to 100000, or text that
  // is not a number, is noted and `out` also stays unchanged, so StaleDays "-3" keeps the earlier
  // value.
  const auto whole = [&](const char* key, int64_t least, const char* what, int32_t& out) {
    const std::string text = Trim(ini.ReadString("Main", key, ""));
    if (text.empty()) return;
    int64_t n = 0;
    if (ParseInt(text, n) && n >= least && n <= 100000)
      out = static_cast<int32_t>(n);
    else
      NoteProblem(std::string("custom.ini key \"") + key + "\": \"" + PrintableText(text) +
                  "\" is not " + what + " (" + std::to_string(least) + " to 100000)");
  };
  whole("StaleDays", 0, "a whole number of days", Database.StaleDays);
  whole("FleetRows", 1, "a whole number of rows", Database.FleetRows);
}

void TSettingsObject::LoadRetentionSettings(TIniFile& ini) {
  // Cleared first, so loading again does not pile up duplicate rules.
  Database.KeepRules.clear();
  // Every Keep... key, known or not: one the program does not know (a
  // misspelling, KeepHourly) is refused where the rules are read, before
  // anything is stored, as an unknown /keep rule is.
  for (const std::string& key : ini.Keys("Main")) {
    // Matched in upper case, so "keepdaily" also counts; each key keeps its own spelling, and a
    // key with an empty value adds no rule.
    if (!StartsWith(AsciiUpper(key), "KEEP")) continue;
    const std::string value = ini.ReadString("Main", key, "");
    if (!value.empty()) Database.KeepRules.emplace_back(key, value);
  }
  const std::string days = Trim(ini.ReadString("Main", "LogKeepDays", ""));
  if (days.empty()) return;
  int64_t n = 0;
  if (ParseInt(days, n) && n >= 0 && n <= 100000)
    LogKeepDays = static_cast<int32_t>(n);
  else
    NoteProblem("custom.ini key \"LogKeepDays\": \"" + PrintableText(days) +
                "\" is not a number of days (0 keeps every log file)");
}

void TSettingsObject::NoteProblem(const std::string& text) {
  // A linear scan keeps each message once, even when the same bad value is read many times.
  for (const std::string& known : Problems)
    if (known == text) return;
  Problems.push_back(text);
}

void TSettingsObject::LoadLanguage() {
  OpenSettings(true);
  // 99 is the language used when none is stored.
  CurrentLanguage = ReadIntegerFromSettings(kPrefs, "Language", 99);
  LogDebug("Loaded language: " + std::to_string(CurrentLanguage));
  CloseSettings();
}

void TSettingsObject::LoadBasic() {
  LogInfo("Loading basic settings");
  OpenSettings(true);
  // The keys are numbered from 1: slot 0 reads Prefs_HTMLColour1.
  for (int i = 0; i < 11; ++i)
    Report.HTMLColours[i] =
        ReadIntegerFromSettings(kPrefs, "Prefs_HTMLColour" + std::to_string(i + 1), kDefaultHtmlColours[i]);
  Optimisations.ProgressUpdate = ReadIntegerFromSettingsInputCheck(kPrefs, "ProgressUpdate", 1, 0, 5);
  Optimisations.GetTempFiles = ReadBoolFromSettings(kPrefs, "GetTempFiles", false);
  Optimisations.GetUserDetails = ReadBoolFromSettings(kPrefs, "GetUserDetails", false);
  General.DateFormat = ReadIntegerFromSettingsInputCheck(kPrefs, "DateFormat", 0, 0, 4);
  // -1 marks "not stored", so a stored but out-of-range value still counts as stored, while a
  // stored 0xFFFFFFFF (read as -1) does not.
  General.DateFormatStored = ReadIntegerFromSettings(kPrefs, "DateFormat", -1) != -1;
  HandleMultipleExt = ReadIntegerFromSettingsInputCheck(kPrefs, "HandleMultipleExt", 0, 0, 2);
  Report.HTMLOutput = ReadStringFromSettings(kPrefs, "Prefs_HTMLOutput", "");
  Report.XMLOutput = ReadStringFromSettings(kPrefs, "Prefs_XMLOutput", "notepad");
  Report.TextOutput = ReadStringFromSettings(kPrefs, "Prefs_TextOutput", "notepad");
  // Here, not with the other switches: the runs that only write a report
  // (/fleet) follow it too.
  Report.Utf8 = ReadBoolFromSettings(kPrefs, "Prefs_ReportsUtf8", false) || SwitchPresent("/utf8");
  const std::string html = "HTMLOptions" + std::string("1");
  Report.HTMLOptions.HTMLUnits = ReadIntegerFromSettingsInputCheck(kPrefs, html + "_HTMLUnits", 0, 0, 3);
  Report.HTMLOptions.Layout =
      ReadStringFromSettings(kPrefs, html + "_Layout", "0:1:2:3:4:5:6:7:8:9:12:13:14:15:16:");
  Report.HTMLOptions.CategoryList =
      ReadStringFromSettings(kPrefs, html + "_CategoryList", "1111111111111111111");
  Report.HTMLOptions.LayoutSize = ReadIntegerFromSettingsInputCheck(kPrefs, html + "_LayoutSize", 3, 1, 3);
  Report.TextOptions.Layout =
      ReadStringFromSettings(kPrefs, "TextOptions1_Layout", "1:2:3:4:5:6:7:8:9:12:13:14:");
  Report.TextOptions.CategoryList =
      ReadStringFromSettings(kPrefs, "TextOptions1_CategoryList", "1111111111111111111");
  Report.TreeOptions.Layout = ReadStringFromSettings(kPrefs, "TreeOptions1_Layout", "1:");
  Report.TreeOptions.CategoryList =
      ReadStringFromSettings(kPrefs, "TreeOptions1_CategoryList", "1111111111111111111");
  Report.TreeOptions.IncludeSize = ReadBoolFromSettings(kPrefs, "TreeOptions1_IncludeSize", true);
  Report.TreeOptions.IncludeAttributes = ReadBoolFromSettings(kPrefs, "TreeOptions1_IncludeAttributes", false);
  Report.XMLOptions.Layout =
      ReadStringFromSettings(kPrefs, "XMLOptions1_Layout", "1:2:3:4:5:6:7:8:9:12:13:14:");
  Report.XMLOptions.XMLData = ReadIntegerFromSettingsInputCheck(kPrefs, "Prefs_XMLData1_Data", 0, 0, 1);
  Report.XMLOptions.XMLAutoOpen = ReadBoolFromSettings(kPrefs, "Prefs_XMLData1_Open", false);
  Report.QuorvaneOptions.Layout = ReadIntegerFromSettings(kPrefs, "QuorvaneOptions1_Layout", 0);
  Report.SummaryLayout = ReadStringFromSettings(kPrefs, "SummarayLayout", "1:2:3:4:5:6:7:8:9:");
  // A value outside 1 to 1000 falls back to 20 series.
  Report.MetricsTop = ReadIntegerFromSettingsInputCheck(kPrefs, "MetricsTopN", 20, 1, 1000);

  // Slot 0 is always white and never read from the settings.
  SystemInfo->FileCategoryColors[0] = 0xFFFFFF;
  for (int i = 1; i < 20; ++i)
    SystemInfo->FileCategoryColors[i] =
        ReadIntegerFromSettings(kPrefs, "Chart Colour" + std::to_string(i), kDefaultChartColours[i]);
  // CategoryNames slots 10 to 19 take TypeDescriptions1 to TypeDescriptions10, with defaults
  // "Custom1" to "Custom10".
  for (int i = 1; i <= 10; ++i)
    CategoryNames[9 + i] = ReadStringFromSettings("TypeDescriptions", "TypeDescriptions" + std::to_string(i),
                                                  "Custom" + std::to_string(i));
  CloseSettings();
}

void TSettingsObject::ApplyTableNameSwitches() {
  if (!SwitchPresent("/dbstructured")) return;
  // A zero index means the switch was not given.
  if (int k = SwitchArgumentIndex("/systemtable")) Database.TableNameSystem = SwitchValue(CommandLine[k]);
  if (int k = SwitchArgumentIndex("/datatable")) Database.TableNameData = SwitchValue(CommandLine[k]);
}

void TSettingsObject::ProcessParameters() {
  // Either totals switch sets totals-only mode, and /sqlite:totals also turns SQLite on below.
  Database.TotalsOnly = SwitchPresent("/sqlite:totals") || SwitchPresent("/odbc:totals");
  if (SwitchPresent("/sqlite") || SwitchPresent("/sqlite:totals")) {
    Database.UseDatabase = true;
    Database.UseSQlite = true;
    TUtility::WriteLnOut("SQlite " + LanguageText(lt::kDataFolder) + ": " + SystemInfo->UsersPath);
  }
  if (SwitchPresent("/dbstructured")) {
    ApplyTableNameSwitches();
    // Both names are needed; if either is empty, only an error is logged, and whatever
    // ApplyTableNameSwitches set stays in place.
    if (!Database.TableNameSystem.empty() && !Database.TableNameData.empty()) {
      LogInfo("dbstructured mode, system table name: " + Database.TableNameSystem);
      LogInfo("dbstructured mode, data table name: " + Database.TableNameData);
    } else {
      LogError("dbstructured mode, system and table names not defined. Using defaults");
    }
  }
  General.ShowProgress = SwitchPresent("/p");
  // This overrides GetUserDetails and GetTempFiles as LoadBasic read them: after this call, only
  // /nouser and /notemp decide these two settings.
  Optimisations.GetUserDetails = !SwitchPresent("/nouser");
  Optimisations.GetTempFiles = !SwitchPresent("/notemp");
}
