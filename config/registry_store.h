#pragma once
// The registry of the current user, kept in one file in the format of a
// Windows registry export (REGEDIT5): sections "[HKEY_CURRENT_USER\...]",
// values "Name"="text" and "Name"=dword:0000002a. Key paths and value names
// compare without regard to ASCII case. UTF-8, or UTF-16LE with a byte-order
// mark, is read; the file is written back in the encoding it was read in.
//
// The program reads text, numbers and expandable text (hex(2):); every other
// line of the file (binary, multi-text and 64-bit values, deletions,
// comments, values wrapped over lines ending in "\") is kept as it stands and
// written back unchanged.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The error for a stored value of another type than the program reads: it
// names the key, the value and the type expected ("a number (REG_DWORD)"),
// and `where` the store when it is a file (empty for the registry itself).
[[noreturn]] void ThrowRegistryTypeError(const std::string& key, const std::string& name,
                                         const char* expected, const std::string& where);
inline constexpr char kRegistryText[] = "text (REG_SZ)";
inline constexpr char kRegistryNumber[] = "a number (REG_DWORD)";
inline constexpr char kRegistryTextOrNumber[] = "text (REG_SZ) or a number (REG_DWORD)";

class TRegistryStore {
 public:
  using Value = std::variant<std::string, uint32_t>;

  // Loads the file; a missing file is an empty registry. A malformed file
  // raises EConfigError naming the file and the line.
  explicit TRegistryStore(std::string file_name);
  // $XDG_CONFIG_HOME/kestrovia/registry.reg (default ~/.config/...).
  static std::string DefaultFileName();

  // Key paths are given below HKEY_CURRENT_USER, e.g. "Software\\kestrovia\\Quorvane8".
  // A value of a type the program does not read raises ERegistryException.
  std::optional<Value> Read(const std::string& key, const std::string& name) const;
  // Raise ERegistryException, naming the file, when the value has another type.
  std::optional<std::string> ReadString(const std::string& key, const std::string& name) const;
  std::optional<uint32_t> ReadInteger(const std::string& key, const std::string& name) const;

  void Write(const std::string& key, const std::string& name, const Value& value);
  // Rewrites the file atomically, keeping every other key and value.
  void Save() const;

  const std::string& FileName() const { return FFileName; }

 private:
  enum class Encoding { Utf8, Utf8Bom, Utf16Le };
  // One line of a key as the file holds it (with its continuation lines),
  // or one value the program wrote.
  struct Line {
    std::string Raw;            // the text as read; written back unless Changed
    bool IsValue = false;       // a named value (Name, Data)
    std::string Name;           // "" for the default value "@"
    std::optional<Value> Data;  // empty for a type the program does not read
    bool Changed = false;       // written by the program: Raw is stale
  };
  struct Key {
    std::string Path;  // full path as written, "HKEY_CURRENT_USER\..."
    std::string Raw;   // the key line as read; empty for a key the program added
    std::vector<Line> Lines;
  };
  Key* FindKey(const std::string& full_path);
  const Key* FindKey(const std::string& full_path) const;
  const Line* FindValue(const std::string& key, const std::string& name) const;
  void Parse(const std::string& text);
  [[noreturn]] void TypeError(const std::string& key, const std::string& name, const char* expected) const;

  std::string FFileName;
  Encoding FEncoding = Encoding::Utf8;
  std::vector<std::string> FPreamble;  // lines before the first key
  std::vector<Key> FKeys;
};
