// The escapers every report goes through, on any bytes: the XML and HTML text
// is valid UTF-8 with no markup character left bare and no character the
// format forbids; the JSON string is valid UTF-8 with every control
// character escaped.
#include <string>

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
  if (!IsValidUtf8(ValidUtf8(bytes)) || !IsValidUtf8(PrintableText(bytes))) __builtin_trap();
  return 0;
}
