// The escapers every report goes through, on any bytes: the XML and HTML text
// is valid UTF-8 with no markup character left bare and no character the
// format forbids; the JSON string is valid UTF-8 with every control
// character escaped; CSV fields read back (as RFC 4180 reads them) as the
// bytes that went in.
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "util/escape.h"
#include "util/text.h"

namespace {
// Code points of valid UTF-8 text.
std::u32string Decode(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += n;
  }
  return out;
}

void CheckMarkup(const std::string& escaped, bool xml) {
  if (!IsValidUtf8(escaped)) __builtin_trap();
  for (char32_t c : Decode(escaped)) {
    if (c == '<' || c == '>' || c == '"') __builtin_trap();
    if (xml && c == '\'') __builtin_trap();
    const bool control = c < 0x20 || c == 0x7F;
    if (control && c != '\t' && !(xml && (c == '\n' || c == '\r'))) __builtin_trap();
    if (xml && (c == 0xFFFE || c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF))) __builtin_trap();
  }
  // Every "&" begins an entity or a character reference.
  for (size_t at = escaped.find('&'); at != std::string::npos; at = escaped.find('&', at + 1)) {
    const size_t end = escaped.find(';', at);
    if (end == std::string::npos || end - at > 10) __builtin_trap();
  }
}
// The fields of one CSV record that fills `line` exactly; nothing when the
// text is not one well-formed record.
std::optional<std::vector<std::string>> ReadCsvRecord(const std::string& line, char separator) {
  std::vector<std::string> fields(1);
  size_t i = 0;
  while (i <= line.size()) {
    std::string& field = fields.back();
    if (i < line.size() && line[i] == '"') {
      for (++i;; ++i) {
        if (i >= line.size()) return std::nullopt;  // unterminated
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          field += line[i];
        }
      }
      if (i < line.size() && line[i] != separator) return std::nullopt;
    } else {
      while (i < line.size() && line[i] != separator) {
        if (line[i] == '"' || line[i] == '\r' || line[i] == '\n') return std::nullopt;
        field += line[i++];
      }
    }
    if (i == line.size()) break;
    ++i;  // the separator
    fields.emplace_back();
  }
  return fields;
}

void CheckCsv(const std::string& bytes, char separator) {
  // Three fields: the input, its first half, and the input again.
  const std::vector<std::string> in = {bytes, bytes.substr(0, bytes.size() / 2), bytes};
  std::string line;
  for (size_t k = 0; k < in.size(); ++k) {
    if (k) line += separator;
    AppendCsvField(line, in[k], separator);
  }
  // Fields read back to the bytes once their escapes are read.
  std::optional<std::vector<std::string>> fields = ReadCsvRecord(line, separator);
  if (!fields) __builtin_trap();
  for (std::string& field : *fields) field = UnescapeName(field);
  if (*fields != in) __builtin_trap();
  std::string quoted = "\"";
  AppendCsvQuotedText(quoted, bytes);
  quoted += '"';
  if (ReadCsvRecord(quoted, separator) != std::vector<std::string>{EscapeName(bytes, false)}) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = FuzzText(data, size);
  CheckMarkup(XmlEscape(bytes), true);
  CheckMarkup(HtmlEscape(bytes), false);

  std::string json;
  AppendJsonString(json, bytes);
  if (!IsValidUtf8(json) || json.size() < 2 || json.front() != '"' || json.back() != '"') __builtin_trap();
  for (size_t i = 1; i + 1 < json.size(); ++i) {
    const auto c = static_cast<unsigned char>(json[i]);
    if (c < 0x20 || c == '"') __builtin_trap();
    if (c == '\\') ++i;  // the escaped character
  }
  // A Prometheus label value: valid UTF-8, no raw line feed or quote, and
  // only the three escapes the text format knows.
  std::string label;
  AppendPrometheusLabelValue(label, bytes);
  if (!IsValidUtf8(label) || label.size() < 2 || label.front() != '"' || label.back() != '"') __builtin_trap();
  for (size_t i = 1; i + 1 < label.size(); ++i) {
    if (label[i] == '\n' || label[i] == '"') __builtin_trap();
    if (label[i] == '\\' && (i + 2 >= label.size() || (label[++i] != '\\' && label[i] != '"' && label[i] != 'n')))
      __builtin_trap();
  }
  if (!IsValidUtf8(ValidUtf8(bytes)) || !IsValidUtf8(PrintableText(bytes))) __builtin_trap();
  // The escape of names in reports: valid UTF-8 that reads back to the
  // bytes, on one line when control characters are escaped.
  for (bool controls : {false, true}) {
    const std::string escaped = EscapeName(bytes, controls);
    if (!IsValidUtf8(escaped) || UnescapeName(escaped) != bytes) __builtin_trap();
    if (controls && escaped.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    // A folder's path and a name: split after a backslash, where no UTF-8
    // sequence can be cut.
    const size_t slash = bytes.find('\\', bytes.size() / 2);
    const size_t half = slash == std::string::npos ? bytes.size() : slash + 1;
    const std::string head = bytes.substr(0, half), tail = bytes.substr(half);
    if (EscapesApart(head, tail) != (EscapeName(head, controls) + EscapeName(tail, controls) == escaped))
      __builtin_trap();
  }

  CheckCsv(bytes, ',');
  CheckCsv(bytes, ';');
  return 0;
}
