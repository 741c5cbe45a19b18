#pragma once
// Reads a Windows-style profile file (custom.ini): sections and keys compare
// without regard to ASCII case, the first occurrence of a key wins, blanks
// around names and values are trimmed, a value wholly in double quotes loses
// them, ";" or "#" starts a comment line, a UTF-8 byte-order mark is
// skipped, UTF-16LE with its byte-order mark is read as well, and a file
// that is not valid UTF-8 is read in the system's own character set (the
// ANSI code page on Windows, where editors save it so).
//
// Lines that are none of these (a section header without "]", a line
// without "=", binary junk) are left out and listed in Problems(): a file
// that cannot be read whole must not pass for a file of defaults.
//
// A key given on several lines keeps every value (Values).
#include <map>
#include <optional>
#include <string>
#include <vector>

class TIniFile {
 public:
  // An unreadable or missing file reads as empty.
  explicit TIniFile(const std::string& file_name);
  static TIniFile FromText(const std::string& text);

  std::optional<std::string> Value(const std::string& section, const std::string& key) const;
  // Every value of the key, in file order.
  std::vector<std::string> Values(const std::string& section, const std::string& key) const;
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& default_value) const;
  // Decimal, or hexadecimal with "0x"; the default when missing or malformed.
  int32_t ReadInteger(const std::string& section, const std::string& key,
                      int32_t default_value) const;
  // The keys of a section as first written, in file order, each once.
  std::vector<std::string> Keys(const std::string& section) const;

  struct Problem {
    size_t Line;       // from 1
    std::string What;  // what is wrong with it
  };
  // The lines that could not be read, in file order.
  const std::vector<Problem>& Problems() const { return FProblems; }

 private:
  TIniFile() = default;
  void Parse(const std::string& text);
  std::multimap<std::string, std::string> FValues;  // "SECTION\nKEY" upper-cased, in file order
  std::vector<std::pair<std::string, std::string>> FKeys;  // upper-cased section, key as written
  std::vector<Problem> FProblems;
};
