/*
 * Finds the computer name set by the user, first in custom.ini in the installation folder and,
 * only if that gives nothing, in the user registry. A name that fails the character and length
 * check is dropped, and the optional problem text says where it came from.
 */
#include "config/computer_name.h"

#include "config/ini_file.h"
#include "platform/platform.h"
#include "platform/user_registry.h"
#include "util/text.h"

bool UsableComputerName(const std::string& name) {
  // The 63-character limit and the ban on "." and ".." leave names that can stand as a folder name
  // and inside a table name.
  if (name.empty() || name.size() > 63 || name == "." || name == "..") return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_' || c == '.'))
      return false;
  return true;
}

std::string ConfiguredComputerName(std::string* problem) {
  // Read before the settings are: the data folders named after the
  // computer are made first.
  std::string name;
  std::string where = "custom.ini key \"ComputerName\"";
  const std::string ini_path = platform::InstallationFolder() + "custom.ini";
  if (platform::FileExists(ini_path)) name = Trim(TIniFile(ini_path).ReadString("Main", "ComputerName", ""));
  // The registry is asked only when the ini file is missing or its key is blank, so an ini value
  // always takes precedence.
  if (name.empty() && platform::HasUserRegistry()) {
    if (const auto value = platform::ReadUserRegistryValue(kPreferencesRegistryKey, "ComputerName");
        value && value->Type == platform::RegistryValue::Kind::Text) {
      name = Trim(value->Text);
      where = "registry value \"ComputerName\"";
    }
  }
  // An empty result means nothing is configured and carries no problem text. An unusable name also
  // yields "", but with the reason written to `problem`.
  if (name.empty() || UsableComputerName(name)) return name;
  if (problem)
    *problem = where + ": \"" + PrintableText(name) +
               "\" cannot name folders and tables (letters, digits, '-', '_' and '.', at most 63)";
  return "";
}
