/*
 * Finds the program folder and the data folder at start-up, ends the run when the installation
 * cannot work, and later builds the data folder's tree and reads the scanned drive's figures. The
 * constructor sets AppPath, resolves UsersPath through ResolveDataFolder, then calls
 * CheckInstallation, which may exit. CreateDataFolders does its work only on its first call per
 * object. UpdateDriveDetails overwrites the three drive fields on each call.
 */
#include "config/system_global.h"

#include "config/ini_file.h"
#include "config/qv_windows.h"
#include "config/utility.h"
#include "platform/platform.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/text.h"

namespace {
const char d = platform::kPathDelim;

std::string SystemFallback(const std::string& app_path) { return app_path + "system" + d; }
}  // namespace

TSystemGlobal::TSystemGlobal() {
  AppPath = platform::InstallationFolder();
  // A named pipe or a device as custom.ini would block the run at its first
  // read: the run cannot start as set up.
  const std::string not_regular = platform::NotRegularFile(AppPath + "custom.ini");
  if (!not_regular.empty()) {
    ReportError("\"" + AppPath + "custom.ini\" " + not_regular, kExitInstallation);
    ExitProgram(kExitInstallation);
  }
  UsersPath = ResolveDataFolder(AppPath);
  CheckInstallation();
}

// The lookup goes in order: with no custom.ini, the platform's special folder; otherwise DataPath
// of section Tarvelo, then DataPath of section Main; if both are empty, the program folder's
// system subfolder.
std::string TSystemGlobal::ResolveDataFolder(const std::string& app_path) {
  const std::string ini_path = app_path + "custom.ini";
  if (!platform::FileExists(ini_path)) return TQvWindows::GetSpecialFolder();
  TIniFile ini(ini_path);
  std::string value = ini.ReadString("Tarvelo", "DataPath", "");
  if (value.empty()) value = ini.ReadString("Main", "DataPath", "");
  if (value.empty()) return SystemFallback(app_path);

  // Appending the delimiter first keeps the result ending in one, as UsersPath needs; any doubled
  // delimiter this makes is collapsed on return.
  if (value.back() != d) value += d;
  // Linux has no drive letters: the program's drive is the empty text.
  if (Contains(value, "$qvdrive")) value = ReplaceAll(value, "$qvdrive", "");
  // $qvfolder becomes the program folder without its final delimiter: app_path "/opt/q/" gives
  // "/opt/q", so "$qvfolder/data/" keeps a single delimiter.
  if (Contains(value, "$qvfolder"))
    value = ReplaceAll(value, "$qvfolder", app_path.substr(0, app_path.size() - 1));
  // Only the first <name> found is expanded, wherever it appears: "<HOME>/q/" with HOME=/home/u
  // gives "/home/u/q/". With no '>' after the '<', the text stays as written.
  size_t a = value.find('<');
  if (a != std::string::npos) {
    size_t b = value.find('>');
    if (b != std::string::npos && b > a) {
      std::string name = value.substr(a + 1, b - a - 1);
      std::string env = TQvWindows::GetEnvVarValue(name);
      // An unset or empty variable drops the whole DataPath in favour of the system fallback.
      if (!env.empty()) {
        value = ReplaceAll(value, "<" + name + ">", env);
      } else {
        TUtility::WriteLnOut("Configuration error");
        TUtility::WriteLnOut("Environment variable \"" + name + "\" not found.");
        TUtility::WriteLnOut("Using: " + SystemFallback(app_path));
        TUtility::WriteLnOut("");
        return SystemFallback(app_path);
      }
    }
  }
  // "//" from "$qvdrive" or a variable ending in the delimiter is one delimiter.
  return ReplaceAll(value, std::string(2, d), std::string(1, d));
}

void TSystemGlobal::CheckInstallation() {
  // The log folder is not part of the data folder: where it cannot be made
  // (a system-wide install), the log has already gone to the state folder.
  if (AppPath == platform::ProgramFolder() && !platform::DirectoryExists(AppPath + "logs") &&
      !platform::CreateDirectories(AppPath + "logs"))
    LogError("ForceDirectories failed \"" + AppPath + "logs\"");
  // Only the spelling the loaders read counts.
  if (!platform::DirectoryExists(AppPath + "data")) {
    TUtility::WriteLnOut("Quorvane is not properly installed");
    TUtility::WriteLnOut("Missing folder: " + AppPath + "data");
    TUtility::WriteLnOut("");
    ReportError("incomplete installation: no folder \"" + AppPath + "data\"", kExitInstallation);
    ExitProgram(kExitInstallation);
  }
}

void TSystemGlobal::CreateDataFolders() {
  // The flag is set before any folder is tried, so a later call does nothing even after failures.
  if (DataFoldersMade) return;
  DataFoldersMade = true;
  bool failed = false;
  auto ensure = [&](const std::string& path) {
    if (platform::DirectoryExists(path)) return true;
    if (platform::CreateDirectories(path)) return true;
    LogError("ForceDirectories failed \"" + path + "\"");
    return false;
  };
  // Each failure is logged by ensure and the loop goes on, so the console summary appears once,
  // after every folder has been tried.
  auto ensure_data = [&](const std::string& path) {
    if (!ensure(path)) failed = true;
  };
  ensure_data(UsersPath);
  const std::string reports = UsersPath + "Tarvelo" + d + "Reports" + d + TQvWindows::GetComputerNetName() + d;
  ensure_data(UsersPath + "Tarvelo" + d + "Saves" + d + "Custom Reports");
  ensure_data(reports + "CSV" + d);
  ensure_data(reports + "HTML" + d + "data");
  ensure_data(reports + "ncdu" + d);
  ensure_data(reports + "Quorvane" + d);
  ensure_data(reports + "Summary" + d);
  ensure_data(reports + "Text" + d);
  ensure_data(reports + "Tree" + d);
  ensure_data(reports + "XML" + d);
  ensure_data(reports + "Growth" + d + "data");
  ensure_data(reports + "Treemap" + d);
  ensure_data(reports + "Prometheus" + d);
  ensure_data(reports + "Fleet" + d);
  ensure_data(UsersPath + "FolderHistory" + d + "Database");
  ensure_data(UsersPath + "FolderHistory" + d + TQvWindows::GetComputerNetName());
  if (failed) {
    TUtility::WriteLnOut("Error(s) while updating \"" + UsersPath + "\".");
    TUtility::WriteLnOut("This folder, and all subfolders, must be read/write.");
    TUtility::WriteLnOut("");
  }
}

void TSystemGlobal::UpdateDriveDetails(const std::string& folder) {
  platform::DriveFigures figures;
  if (platform::QueryDrive(folder, figures)) {
    DriveSpaceMax = figures.TotalBytes;
    DriveSpaceFree = figures.FreeBytes;
  } else {
    // -1 matches the field defaults and marks the figures as unknown; the sector size is still
    // read either way.
    DriveSpaceMax = -1;
    DriveSpaceFree = -1;
  }
  DriveSectorSize = TQvWindows::GetDriveSectorSize(folder);
}
