#include "config/registry_store.h"

#include <fstream>
#include <sstream>

#include "platform/platform.h"
#include "util/errors.h"
#include "util/text.h"

namespace {
const char kRoot[] = "HKEY_CURRENT_USER";
const char kHeader[] = "Windows Registry Editor Version 5.00";

std::string FullPath(const std::string& key) {
  std::string k = key;
  while (!k.empty() && k.front() == '\\') k.erase(0, 1);
  return std::string(kRoot) + "\\" + k;
}

std::string ToUtf16LeBytes(std::string_view text) {
  std::string out;
  for (char16_t unit : ToUtf16(text)) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

// Reads a quoted string starting at s[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(const std::string& s, size_t& pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '\\' && pos < s.size()) {
      out += s[pos++];
    } else if (c == '"') {
      return true;
    } else {
      out += c;
    }
  }
  return false;
}

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The bytes of a "hex..." value: two hexadecimal digits each, separated by
// commas (blanks around them allowed); false when anything else is there.
bool ParseHexBytes(std::string_view list, std::string& bytes) {
  bytes.clear();
  std::string item;
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    if (comma == std::string_view::npos) comma = list.size();
    item = Trim(list.substr(pos, comma - pos));
    if (item.empty() && comma == list.size() && bytes.empty()) break;  // no bytes at all
    if (item.size() != 2 || digit(item[0]) < 0 || digit(item[1]) < 0) return false;
    bytes += static_cast<char>(digit(item[0]) * 16 + digit(item[1]));
    pos = comma + 1;
  }
  return true;
}

// Expandable text (REG_EXPAND_SZ): UTF-16LE bytes ended by a NUL.
std::optional<std::string> ExpandableText(std::string_view list) {
  std::string bytes;
  if (!ParseHexBytes(list, bytes) || bytes.size() % 2 != 0) return std::nullopt;
  std::string text = FromUtf16LeBytes(bytes);
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.erase(nul);
  return text;
}

// A value line that continues on the next one: its data is not text and the
// line ends in "\" (how the registry editor wraps long binary values).
bool Continues(const std::string& line) {
  const std::string t = Trim(line);
  return !t.empty() && t.back() == '\\';
}

// A line that may continue a wrapped value: anything but a key, a value or a
// comment of its own.
bool IsContinuation(const std::string& line) {
  const std::string t = Trim(line);
  return t.empty() || (t[0] != '[' && t[0] != '"' && t[0] != '@' && t[0] != ';');
}
}  // namespace

TRegistryStore::TRegistryStore(std::string file_name) : FFileName(std::move(file_name)) {
  std::ifstream in(FFileName, std::ios::binary);
  if (!in) return;
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string raw = buffer.str();
  if (StartsWithUtf16Bom(raw)) {
    FEncoding = Encoding::Utf16Le;
    Parse(FromUtf16LeBytes(std::string_view(raw).substr(2)));
  } else if (StartsWith(raw, "\xEF\xBB\xBF")) {
    FEncoding = Encoding::Utf8Bom;
    Parse(raw.substr(3));
  } else {
    Parse(raw);
  }
}

std::string TRegistryStore::DefaultFileName() {
  std::string base = platform::GetEnvVar("XDG_CONFIG_HOME");
  if (base.empty()) base = platform::ProfileFolder() + "/.config";
  return base + "/kestrovia/registry.reg";
}

void TRegistryStore::Parse(const std::string& text) {
  Key* current = nullptr;
  const std::vector<std::string> lines = SplitLines(text);
  size_t line_number = 0;
  auto fail = [&](const std::string& why) {
    throw EConfigError("cannot read \"" + FFileName + "\", line " + std::to_string(line_number) + ": " + why);
  };
  auto verbatim = [](const std::string& raw) {
    Line line;
    line.Raw = raw;
    return line;
  };
  auto keep = [&](const std::string& raw) {
    if (current)
      current->Lines.push_back(verbatim(raw));
    else
      FPreamble.push_back(raw);
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    line_number = i + 1;
    const std::string& raw = lines[i];
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == ';' ||
        (i == 0 && (StartsWith(line, "Windows Registry Editor") || StartsWith(line, "REGEDIT")))) {
      keep(raw);
      continue;
    }
    if (line[0] == '[') {
      if (line.back() != ']') fail("a key line must end with \"]\"");
      std::string path = line.substr(1, line.size() - 2);
      current = FindKey(path);
      if (!current) {
        FKeys.push_back({path, raw, {}});
        current = &FKeys.back();
      } else {
        current->Lines.push_back(verbatim(raw));  // the key again: its values join the first
      }
      continue;
    }
    if (!current) fail("a value stands before any key");
    Line value;
    value.IsValue = true;
    size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else if (!ReadQuoted(line, pos, value.Name)) {
      fail("a value name must be in double quotes");
    }
    if (pos >= line.size() || line[pos] != '=') fail("\"=\" expected after the value name");
    ++pos;
    std::string data = line.substr(pos);
    value.Raw = raw;
    if (!data.empty() && data[0] == '"') {
      size_t p = 0;
      std::string text_value;
      if (!ReadQuoted(data, p, text_value)) fail("unterminated text value");
      value.Data = text_value;
    } else {
      // Binary data wraps over lines ending in "\": one value, kept whole.
      // Each line read decides alone whether another follows (data ending
      // in "\\" is not wrapped twice), and a line that starts a key, a value
      // or a comment is never taken in.
      std::string last = data;
      while (Continues(last) && i + 1 < lines.size() && IsContinuation(lines[i + 1])) {
        ++i;
        value.Raw += "\r\n" + lines[i];
        data = Trim(data);
        data.pop_back();
        data += Trim(lines[i]);
        last = lines[i];
      }
      const std::string lower = AsciiLower(data);
      if (StartsWith(lower, "dword:")) {
        int64_t number;
        if (!ParseInt("0x" + data.substr(6), number) || number < 0 || number > 0xFFFFFFFFLL)
          fail("malformed dword value");
        value.Data = static_cast<uint32_t>(number);
      } else if (StartsWith(lower, "hex(2):")) {
        if (auto text_value = ExpandableText(std::string_view(data).substr(7))) value.Data = *text_value;
      } else if (data == "-") {
        value.IsValue = false;  // a deletion: kept as a line, no value
      }
      // Other types (hex:, hex(7):, hex(b): ...) keep no data: the program
      // cannot read them, and the line is written back as it stands.
    }
    current->Lines.push_back(std::move(value));
  }
}

TRegistryStore::Key* TRegistryStore::FindKey(const std::string& full_path) {
  for (Key& k : FKeys)
    if (AsciiEqualNoCase(k.Path, full_path)) return &k;
  return nullptr;
}

const TRegistryStore::Key* TRegistryStore::FindKey(const std::string& full_path) const {
  for (const Key& k : FKeys)
    if (AsciiEqualNoCase(k.Path, full_path)) return &k;
  return nullptr;
}

const TRegistryStore::Line* TRegistryStore::FindValue(const std::string& key, const std::string& name) const {
  const Key* k = FindKey(FullPath(key));
  if (!k) return nullptr;
  // A value listed twice: the later one counts, as an import would leave it.
  for (auto it = k->Lines.rbegin(); it != k->Lines.rend(); ++it)
    if (it->IsValue && AsciiEqualNoCase(it->Name, name)) return &*it;
  return nullptr;
}

void ThrowRegistryTypeError(const std::string& key, const std::string& name, const char* expected,
                            const std::string& where) {
  throw ERegistryException("the value \"" + name + "\" of " + FullPath(key) +
                           (where.empty() ? std::string() : " in \"" + where + "\"") +
                           " has the wrong type: " + expected + " expected");
}

void TRegistryStore::TypeError(const std::string& key, const std::string& name, const char* expected) const {
  ThrowRegistryTypeError(key, name, expected, FFileName);
}

std::optional<TRegistryStore::Value> TRegistryStore::Read(const std::string& key,
                                                          const std::string& name) const {
  const Line* v = FindValue(key, name);
  if (!v) return std::nullopt;
  if (!v->Data) TypeError(key, name, kRegistryTextOrNumber);
  return v->Data;
}

std::optional<std::string> TRegistryStore::ReadString(const std::string& key,
                                                      const std::string& name) const {
  const Line* v = FindValue(key, name);
  if (!v) return std::nullopt;
  if (!v->Data || !std::holds_alternative<std::string>(*v->Data)) TypeError(key, name, kRegistryText);
  return std::get<std::string>(*v->Data);
}

std::optional<uint32_t> TRegistryStore::ReadInteger(const std::string& key, const std::string& name) const {
  const Line* v = FindValue(key, name);
  if (!v) return std::nullopt;
  if (!v->Data || !std::holds_alternative<uint32_t>(*v->Data)) TypeError(key, name, kRegistryNumber);
  return std::get<uint32_t>(*v->Data);
}

void TRegistryStore::Write(const std::string& key, const std::string& name, const Value& value) {
  std::string path = FullPath(key);
  Key* k = FindKey(path);
  if (!k) {
    FKeys.push_back({path, "", {}});
    k = &FKeys.back();
  }
  bool found = false;
  for (Line& l : k->Lines)
    if (l.IsValue && AsciiEqualNoCase(l.Name, name)) {
      l.Data = value;
      l.Changed = true;
      found = true;
    }
  if (found) return;
  // A new value follows the key's last value, before the blank lines and
  // comments that lead to the next key.
  size_t at = 0;
  for (size_t i = 0; i < k->Lines.size(); ++i) {
    const std::string raw = Trim(k->Lines[i].Raw);
    // A value written by this program has no text of its own yet.
    if (k->Lines[i].Changed || (!raw.empty() && raw[0] != ';')) at = i + 1;
  }
  // A wrapped value cut off at the end of the file would take the new line
  // in as its continuation when read again: a blank line closes it first.
  if (at > 0) {
    const std::string& before = k->Lines[at - 1].Raw;
    const size_t last_break = before.rfind('\n');
    if (Continues(last_break == std::string::npos ? before : before.substr(last_break + 1))) {
      Line blank;
      k->Lines.insert(k->Lines.begin() + static_cast<std::ptrdiff_t>(at++), blank);
    }
  }
  Line line;
  line.IsValue = true;
  line.Name = name;
  line.Data = value;
  line.Changed = true;
  k->Lines.insert(k->Lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void TRegistryStore::Save() const {
  std::string out;
  auto add = [&out](const std::string& line) { out += line + "\r\n"; };
  if (FPreamble.empty() || !StartsWith(Trim(FPreamble.front()), "Windows Registry Editor")) {
    if (FPreamble.empty() || !StartsWith(Trim(FPreamble.front()), "REGEDIT")) add(kHeader);
  }
  for (const std::string& line : FPreamble) add(line);
  for (const Key& k : FKeys) {
    if (k.Raw.empty()) {
      if (!EndsWith(out, "\r\n\r\n")) add("");
      add("[" + k.Path + "]");
    } else {
      add(k.Raw);
    }
    for (const Line& l : k.Lines) {
      if (!l.Changed) {
        add(l.Raw);
        continue;
      }
      std::string line = l.Name.empty() ? std::string("@") : Quote(l.Name);
      line += "=";
      if (std::holds_alternative<std::string>(*l.Data)) {
        const std::string& text = std::get<std::string>(*l.Data);
        // A line break cannot stand in a text value of this format: the file
        // would not read back. Refuse it rather than write a broken store.
        if (text.find_first_of("\r\n") != std::string::npos)
          throw EConfigError(FFileName + ": the value \"" + l.Name + "\" of [" + k.Path +
                             "] holds a line break");
        line += Quote(text);
      } else {
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", std::get<uint32_t>(*l.Data));
        line += buf;
      }
      add(line);
    }
  }
  if (FEncoding == Encoding::Utf16Le)
    out = "\xFF\xFE" + ToUtf16LeBytes(out);
  else if (FEncoding == Encoding::Utf8Bom)
    out = "\xEF\xBB\xBF" + out;
  size_t slash = FFileName.rfind(platform::kPathDelim);
  if (slash != std::string::npos) platform::CreateDirectories(FFileName.substr(0, slash));
  platform::WriteFileAtomically(FFileName, out);
}
