#pragma once
// Every setting the program runs with: stored preferences (registry store or
// custom.ini in portable mode), the start-up keys of custom.ini, and what the
// switches change. The program only reads stored preferences.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/report_options.h"

class TIniFile;
class TPreferenceStore;

struct TCustomSettings {
  bool SettingsSaveLocation = false;  // true: portable mode (custom.ini)
  bool CopyPreferences = false;
};

struct TDatabaseOptions {
  bool UseDatabase = false;
  bool UseODBC = false;
  bool UseSQlite = false;
  std::string ODBConnectionString;
  std::string TableNameSystem;
  std::string TableNameData;
  bool PrivacyActive = false;
  int32_t PrivacyMode = 0;
  std::string SQliteName;
  // custom.ini: Catalogue=0 leaves the scan catalogue out; Spool=1 keeps a
  // scan the data source could not take (as /spool); StaleDays= is the age
  // at which the fleet report marks a folder's latest scan stale.
  bool Catalogue = true;
  bool Spool = false;
  int32_t StaleDays = 2;
  int32_t FleetRows = 200;  // FleetRows=: rows of a long table on the fleet page
  // custom.ini: the retention rules as written ("KeepDaily", "14"), read by
  // the retention step; TotalsOnly: /sqlite:totals or /odbc:totals store
  // the catalogue row and no detail.
  std::vector<std::pair<std::string, std::string>> KeepRules;
  bool TotalsOnly = false;
  // custom.ini: PgConnection= a libpq connection string; /odbc then stores
  // in that PostgreSQL server through libpq (as /pg:CONNINFO does).
  // NativePostgreSQL=0 keeps a PostgreSQL data source on psqlODBC.
  std::string PgConnection;
  bool NativePostgreSql = true;
};

struct TGeneralOptions {
  int32_t DateFormat = 0;
  bool DateFormatStored = false;  // the preferences hold a date format
  bool ShowStatusOutput = true;
  bool ShowProgress = true;
};

struct TOptimisations {
  bool GetTempFiles = false;
  bool GetUserDetails = false;
  int32_t ProgressUpdate = 0;
};

class TSettingsObject {
 public:
  TSettingsObject();
  ~TSettingsObject();

  std::unique_ptr<TPreferenceStore> FReg;
  std::unique_ptr<TIniFile> Fconfig;
  bool LastScanMultiple = false;
  int32_t CurrentLanguage = 0;
  int32_t HandleMultipleExt = 0;
  TCustomSettings CustomSettings;
  TDatabaseOptions Database;
  TGeneralOptions General;
  TOptimisations Optimisations;
  TReportOptions Report;
  // What the stored configuration holds that cannot be read (a custom.ini
  // line, a malformed registry file, a value of the wrong type), each text
  // naming the file or key, the line or value and what is wrong. The
  // setting concerned keeps its default; the run refuses to start on any.
  std::vector<std::string> Problems;
  // custom.ini LogKeepDays: days the log files are kept; 0 keeps them all.
  int32_t LogKeepDays = 30;
  // custom.ini BrowseReadOnly=1: the browser never deletes (as /browse:readonly).
  bool BrowseReadOnly = false;

  bool OpenSettings(bool read_only);
  bool CloseSettings();
  std::string ReadStringFromSettings(const std::string& section, const std::string& key,
                                     const std::string& default_value);
  int32_t ReadIntegerFromSettings(const std::string& section, const std::string& key,
                                  int32_t default_value);
  int32_t ReadIntegerFromSettingsInputCheck(const std::string& section, const std::string& key,
                                            int32_t default_value, int32_t minimum,
                                            int32_t maximum);
  bool ReadBoolFromSettings(const std::string& section, const std::string& key,
                            bool default_value);

  void LoadCustomSettings();
  // The Keep* rules and LogKeepDays of custom.ini.
  void LoadRetentionSettings(TIniFile& ini);
  // "StaleDays" and "FleetRows" of the fleet report: whole numbers, else named as a problem.
  void LoadStaleDays(TIniFile& ini);
  // Adds a text to Problems once (the same file is read more than once).
  void NoteProblem(const std::string& text);
  void LoadLanguage();
  void LoadBasic();
  void ProcessParameters();
  // With /dbstructured, the table names of /systemtable and /datatable (the
  // last argument containing each wins); without it, nothing changes.
  void ApplyTableNameSwitches();
};

// The settings of the run (created second at start-up).
extern TSettingsObject* Settings;
