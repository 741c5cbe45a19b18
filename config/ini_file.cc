/*
 * Reads an ini file into a map keyed by section and key, case-insensitively. Parse first decodes
 * the bytes to UTF-8 from UTF-16 LE or BE, a UTF-8 BOM or the system charset. It then reads the
 * file line by line, records numbered problems for bad lines and keeps every value of a repeated
 * key in file order. Value and the Read functions return the first occurrence, Values returns all
 * of them, and Keys lists each key once in order of first appearance.
 */
#include "config/ini_file.h"

#include "platform/platform.h"
#include "util/text.h"

namespace {
// "\n" cannot occur inside a line, so it separates section and key without ambiguity: " main " and
// "ComputerName" give "MAIN\nCOMPUTERNAME".
std::string Slot(const std::string& section, const std::string& key) {
  return AsciiUpper(Trim(section)) + "\n" + AsciiUpper(Trim(key));
}
}  // namespace

TIniFile::TIniFile(const std::string& file_name) {
  // An unreadable or missing file leaves the object empty, so every lookup returns its default.
  std::string text;
  if (platform::ReadWholeFile(file_name, text)) Parse(text);
}

TIniFile TIniFile::FromText(const std::string& text) {
  TIniFile ini;
  ini.Parse(text);
  return ini;
}

namespace {
// A text file holds no control characters but the tab (and the line ends,
// already split off): anything else is binary junk or a wrong encoding.
bool HoldsControlCharacters(const std::string& line) {
  for (unsigned char c : line)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
  return false;
}
}  // namespace

void TIniFile::Parse(const std::string& raw) {
  std::string text = raw;
  if (StartsWithUtf16Bom(raw)) {
    // The 2-byte little-endian BOM is skipped before decoding.
    text = FromUtf16LeBytes(std::string_view(raw).substr(2));
  } else if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFE &&
             static_cast<unsigned char>(raw[1]) == 0xFF) {
    // Notepad's "UTF-16 BE" (Unicode big endian): the same units, bytes swapped.
    std::string swapped(raw, 2);
    // A trailing odd byte has no partner and stays where it is.
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    text = FromUtf16LeBytes(swapped);
  }
  if (StartsWith(text, "\xEF\xBB\xBF"))
    text.erase(0, 3);
  else if (!IsValidUtf8(text))
    text = platform::FromSystemCharset(text);  // saved as "ANSI", as Windows reads such a file
  std::string section;
  // Counts every line from 1, blank ones included, so problem numbers match the line numbers an
  // editor shows.
  size_t number = 0;
  for (const std::string& line_raw : SplitLines(text)) {
    ++number;
    std::string line = Trim(line_raw);
    if (line.empty()) continue;
    if (HoldsControlCharacters(line)) {
      FProblems.push_back({number, "control characters or NUL bytes: not a text file"});
      continue;
    }
    if (line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      if (close == std::string::npos) {
        FProblems.push_back({number, "the section header \"" + line + "\" has no closing \"]\""});
        // Keys that follow still belong to no section the program reads.
        section = "\n";
        continue;
      }
      // Only the text between '[' and the first ']' names the section: "[Main] extra" gives
      // "Main".
      section = line.substr(1, close - 1);
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      FProblems.push_back({number, "\"" + line + "\" is no [section], key=value or ;comment"});
      continue;
    }
    std::string key = Trim(line.substr(0, eq));
    if (key.empty()) {
      FProblems.push_back({number, "\"" + line + "\" has no key name before \"=\""});
      continue;
    }
    std::string value = Trim(line.substr(eq + 1));
    // One pair of enclosing double quotes is removed: "\"a b\"" becomes "a b", while a lone quote
    // is kept.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    const std::string slot = Slot(section, key);
    // A key is listed once, in its original case, when its slot first appears; repeats only add
    // values.
    if (FValues.find(slot) == FValues.end()) FKeys.emplace_back(AsciiUpper(section), key);
    FValues.emplace(slot, value);  // after the earlier values of the key
  }
}

std::vector<std::string> TIniFile::Keys(const std::string& section) const {
  std::vector<std::string> keys;
  const std::string wanted = AsciiUpper(section);
  for (const auto& [in, key] : FKeys)
    if (in == wanted) keys.push_back(key);
  return keys;
}

std::optional<std::string> TIniFile::Value(const std::string& section, const std::string& key) const {
  const std::string slot = Slot(section, key);
  // The values of one slot lie together in insertion order, so the first one at or after the slot
  // is the earliest in the file.
  auto it = FValues.lower_bound(slot);  // the first occurrence wins
  if (it == FValues.end() || it->first != slot) return std::nullopt;
  return it->second;
}

std::vector<std::string> TIniFile::Values(const std::string& section, const std::string& key) const {
  std::vector<std::string> values;
  auto [first, last] = FValues.equal_range(Slot(section, key));
  for (auto it = first; it != last; ++it) values.push_back(it->second);
  return values;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& default_value) const {
  return Value(section, key).value_or(default_value);
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                              int32_t default_value) const {
  auto value = Value(section, key);
  int64_t number;
  // Accepts -2147483648 to 4294967295. Values above INT32_MAX wrap through uint32_t: "4294967295"
  // gives -1 and "3000000000" gives -1294967296. Anything else, or an unparsable value, gives the
  // default.
  if (!value || !ParseInt(*value, number) || number < INT32_MIN || number > 0xFFFFFFFFLL)
    return default_value;
  return static_cast<int32_t>(static_cast<uint32_t>(number));
}
