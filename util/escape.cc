#include "util/escape.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "util/text.h"

namespace {
// Markup escaping shared by XML and HTML: they differ only in how the
// apostrophe is written and which control characters may stay.
std::string EscapeMarkup(std::string_view text, const char* apostrophe, bool keep_line_breaks) {
  std::string valid = EscapeName(text, false);
  std::string out;
  out.reserve(valid.size() + 16);
  for (size_t i = 0; i < valid.size(); ++i) {
    const char c = valid[i];
    const unsigned char u = static_cast<unsigned char>(c);
    // U+FFFE and U+FFFF are no characters a document may hold (an XML
    // parser stops at them): their bytes escaped, like control characters.
    if (u == 0xEF && valid.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < valid.size() &&
        (static_cast<unsigned char>(valid[i + 2]) & 0xFE) == 0xBE) {
      out += valid[i + 2] == '\xBE' ? "\\xEF\\xBF\\xBE" : "\\xEF\\xBF\\xBF";
      i += 2;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += apostrophe; break;
      default: {
        // Other control characters as EscapeName writes them in a line.
        bool allowed_control = c == '\t' || (keep_line_breaks && (c == '\n' || c == '\r'));
        if ((u < 0x20 && !allowed_control) || u == 0x7F)
          out += EscapeName(std::string_view(&c, 1), true);
        else
          out += c;
      }
    }
  }
  return out;
}
}  // namespace

std::string XmlEscape(std::string_view text) { return EscapeMarkup(text, "&apos;", true); }

std::string HtmlEscape(std::string_view text) { return EscapeMarkup(text, "&#39;", false); }

std::string FileUrl(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (char c : path) {
    unsigned char u = static_cast<unsigned char>(c);
    bool unreserved = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

namespace {
void AppendDoublingQuotes(std::string& out, std::string_view valid) {
  for (size_t start = 0;;) {
    size_t quote = valid.find('"', start);
    if (quote == std::string_view::npos) {
      out.append(valid.substr(start));
      return;
    }
    out.append(valid.substr(start, quote + 1 - start));
    out += '"';
    start = quote + 1;
  }
}
}  // namespace

bool CsvQuotedAsIs(std::string_view text) {
  // Names are mostly ASCII: eight bytes at a time, looking for a byte with
  // the high bit set, a quote or a backslash (a zero byte after xor with
  // quotes or backslashes), the last word overlapping the one before it.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  constexpr uint64_t kQuotes = kOnes * '"';
  constexpr uint64_t kBackslashes = kOnes * '\\';
  const auto plain_word = [](uint64_t word) {
    const uint64_t x = word ^ kQuotes;
    const uint64_t y = word ^ kBackslashes;
    return ((word | ((x - kOnes) & ~x) | ((y - kOnes) & ~y)) & kHighBits) == 0;
  };
  const auto plain_ascii = [&](size_t at) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    return plain_word(word);
  };
  if (text.size() >= 8) {
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8)
      if (!plain_ascii(i)) break;
    if (i + 8 > text.size() && (i == text.size() || plain_ascii(text.size() - 8))) return true;
  } else if (text.size() >= 4) {
    // The first four bytes and the last four, overlapping.
    uint32_t head, tail;
    std::memcpy(&head, text.data(), 4);
    std::memcpy(&tail, text.data() + text.size() - 4, 4);
    if (plain_word(head | uint64_t{tail} << 32)) return true;
  } else {
    bool plain = true;
    for (char c : text) plain &= static_cast<unsigned char>(c) < 0x80 && c != '"' && c != '\\';
    if (plain) return true;
  }
  return text.find('"') == std::string_view::npos && NameEscapedAsIs(text, false);
}

void AppendCsvQuotedText(std::string& out, std::string_view text) {
  if (CsvQuotedAsIs(text)) {
    out.append(text);
  } else if (NameEscapedAsIs(text, false)) {
    AppendDoublingQuotes(out, text);
  } else {
    AppendDoublingQuotes(out, EscapeName(text, false));
  }
}

void AppendCsvField(std::string& out, std::string_view text, char separator) {
  bool special = false;
  for (char c : text)
    if (c == '"' || c == '\r' || c == '\n' || c == separator) {
      special = true;
      break;
    }
  if (!special) {
    AppendEscapedName(out, text, false);
    return;
  }
  out += '"';
  AppendCsvQuotedText(out, text);
  out += '"';
}

namespace {
// In a script element, "<", ">" and "&" are written as escapes too, so no
// text of a name can end the element or open a comment there.
template <bool InScript>
void AppendJson(std::string& out, std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  // Bytes that need a look: controls, the quote, the backslash, DEL and
  // everything outside ASCII.
  static constexpr auto kSpecial = [] {
    std::array<bool, 256> table{};
    for (int b = 0; b < 256; ++b)
      table[b] = b < 0x20 || b == '"' || b == '\\' || b >= 0x7F || (InScript && (b == '<' || b == '>' || b == '&'));
    return table;
  }();
  out += '"';
  size_t plain = 0;  // start of the run copied unchanged
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char u = static_cast<unsigned char>(bytes[i]);
    if (!kSpecial[u]) {
      ++i;
      continue;
    }
    if (u >= 0x80) {
      const size_t length = Utf8CharacterAt(bytes, i);
      if (length > 1) {  // valid UTF-8 stays as it is
        i += length;
        continue;
      }
    }
    out.append(bytes.substr(plain, i - plain));
    switch (u) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:  // other controls and DEL; a byte that is not part of valid UTF-8; < > & in a script
        // A page shows text, and a lone surrogate is none: there the byte
        // reads as the Latin-1 character of its number.
        out += u >= 0x80 && !InScript ? "\\udc" : "\\u00";
        out += kHex[u >> 4];
        out += kHex[u & 15];
    }
    plain = ++i;
  }
  out.append(bytes.substr(plain));
  out += '"';
}
}  // namespace

void AppendJsonString(std::string& out, std::string_view bytes) { AppendJson<false>(out, bytes); }
void AppendScriptJsonString(std::string& out, std::string_view bytes) { AppendJson<true>(out, bytes); }

void AppendPrometheusLabelValue(std::string& out, std::string_view bytes) {
  out += '"';
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char u = static_cast<unsigned char>(bytes[i]);
    if (u >= 0x80) {
      const size_t length = Utf8CharacterAt(bytes, i);
      if (length > 1) {
        out.append(bytes.substr(i, length));
      } else {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
      }
      i += length;
      continue;
    }
    switch (u) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      default: out += static_cast<char>(u);
    }
    ++i;
  }
  out += '"';
}
