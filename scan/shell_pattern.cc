#include "scan/shell_pattern.h"

#include <array>

#include "platform/platform.h"

namespace {

// Windows paths use the backslash as the delimiter, so there it is plain.
constexpr bool kEscapes = platform::kPathDelim != '\\';
constexpr uint32_t kClass = 0xFFFFFFFFu;
constexpr uint32_t kBroken = 0xFFFFFFFEu;
// A byte that starts no UTF-8 character stands for itself, apart from
// every character.
constexpr uint32_t kLoneByte = 0x110000u;

// The character at `s[i]` and its length in bytes.
uint32_t Decode(std::string_view s, size_t i, size_t& length, bool bytes) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  length = 1;
  if (b0 < 0x80 || bytes) return b0;
  size_t n = 0;
  uint32_t c = 0, least = 0;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, c = b0 & 0x1F, least = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, c = b0 & 0x0F, least = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, c = b0 & 0x07, least = 0x10000;
  } else {
    return kLoneByte + b0;
  }
  if (i + n > s.size()) return kLoneByte + b0;
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return kLoneByte + b0;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kLoneByte + b0;
  length = n;
  return c;
}

size_t CharLength(std::string_view s, size_t i, bool bytes) {
  size_t length = 1;
  Decode(s, i, length, bytes);
  return length;
}

// The classes of the C locale; characters beyond ASCII are in none.
constexpr std::array<std::string_view, 12> kClassNames = {"alnum", "alpha", "blank", "cntrl", "digit", "graph",
                                                          "lower", "print", "punct", "space", "upper", "xdigit"};

bool InClass(uint32_t name, uint32_t c) {
  if (c >= 0x80) return false;
  const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
  const bool graph = c > 0x20 && c < 0x7F;
  switch (name) {
    case 0: return upper || lower || digit;
    case 1: return upper || lower;
    case 2: return c == ' ' || c == '\t';
    case 3: return c < 0x20 || c == 0x7F;
    case 4: return digit;
    case 5: return graph;
    case 6: return lower;
    case 7: return graph || c == ' ';
    case 8: return graph && !upper && !lower && !digit;
    case 9: return c == ' ' || (c >= '\t' && c <= '\r');
    case 10: return upper;
    default: return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
}

// fnmatch gives up on a class name longer than this.
constexpr size_t kClassNameLimit = 256;

}  // namespace

TShellPattern::TShellPattern(std::string_view pattern) {
  FChars = Compile(pattern, false);
  FBytes = Compile(pattern, true);
}

TShellPattern::Compiled TShellPattern::Compile(std::string_view pattern, bool bytes) {
  Compiled out;
  std::vector<Element>& FElements = out.Elements;
  std::vector<Set>& FSets = out.Sets;
  const size_t n = pattern.size();
  size_t p = 0;
  auto never = [&out] {
    out.Elements.assign(1, Element{Kind::Never});
    out.Sets.clear();
    return out;
  };
  while (p < n) {
    const char c = pattern[p];
    if (c == '*') {
      if (FElements.empty() || FElements.back().What != Kind::Star) FElements.push_back({Kind::Star});
      ++p;
      continue;
    }
    if (c == '?') {
      FElements.push_back({Kind::Any});
      ++p;
      continue;
    }
    if (kEscapes && c == '\\') {
      if (p + 1 == n) return never();  // a trailing backslash matches nothing
      FElements.push_back({Kind::Byte, static_cast<uint8_t>(pattern[p + 1])});
      p += 2;
      continue;
    }
    if (c != '[') {
      FElements.push_back({Kind::Byte, static_cast<uint8_t>(c)});
      ++p;
      continue;
    }
    // A set, read as fnmatch reads it: the first member may be "]"; a
    // set without its "]" is a plain "[" unless fnmatch would already
    // have matched or refused on a member read before the end.
    Set set;
    size_t q = p + 1;
    if (q < n && (pattern[q] == '!' || pattern[q] == '^')) {
      set.Negated = true;
      ++q;
    }
    bool closed = false;
    while (q < n) {
      size_t length = 1;
      uint32_t low = 0;
      bool equivalence = false;  // [=c=] starts no range
      if (kEscapes && pattern[q] == '\\') {
        if (q + 1 == n) return never();
        low = Decode(pattern, q + 1, length, bytes);
        q += 1 + length;
      } else if (pattern[q] == '[' && q + 1 < n && pattern[q + 1] == ':') {
        size_t e = q + 2;
        bool is_class = false;
        for (;; ++e) {
          if (e - (q + 2) == kClassNameLimit) return never();
          if (e >= n) break;
          if (pattern[e] == ':' && e + 1 < n && pattern[e + 1] == ']') {
            is_class = true;
            break;
          }
          if (pattern[e] < 'a' || pattern[e] >= 'z') break;
        }
        if (is_class) {
          const std::string_view name = pattern.substr(q + 2, e - (q + 2));
          uint32_t which = kBroken;
          for (uint32_t k = 0; k < kClassNames.size(); ++k)
            if (kClassNames[k] == name) which = k;
          set.Members.push_back(which == kBroken ? Range{kBroken, 0} : Range{kClass, which});
          q = e + 2;
          if (q < n && pattern[q] == ']') {
            closed = true;
            ++q;
            break;
          }
          continue;
        }
        // Not a class: the "[" is a member, and ":" the next.
        low = '[';
        ++q;
      } else if (pattern[q] == '[' && q + 1 < n && (pattern[q + 1] == '=' || pattern[q + 1] == '.') && q + 2 < n) {
        // [=c=] and [.c.] of one character; anything else leaves "[" a member.
        const char mark = pattern[q + 1];
        const uint32_t inner = Decode(pattern, q + 2, length, bytes);
        if (q + 2 + length + 1 < n && pattern[q + 2 + length] == mark && pattern[q + 3 + length] == ']') {
          low = inner;
          q += 4 + length;
          equivalence = mark == '=';
        } else {
          low = '[';
          ++q;
        }
      } else {
        low = Decode(pattern, q, length, bytes);
        q += length;
      }
      uint32_t high = low;
      if (q < n && pattern[q] == '-' && !equivalence) {
        if (q + 1 == n) return never();  // fnmatch refuses a range without its end
        if (pattern[q + 1] != ']') {
          q += 1;
          if (kEscapes && pattern[q] == '\\') {
            if (++q == n) return never();
          }
          if (pattern[q] == '[' && q + 1 < n && pattern[q + 1] == '.') {
            // An end of one character as [.c.]; fnmatch refuses any other.
            if (q + 2 >= n) return never();
            const uint32_t inner = Decode(pattern, q + 2, length, bytes);
            if (!(q + 3 + length < n && pattern[q + 2 + length] == '.' && pattern[q + 3 + length] == ']'))
              return never();
            high = inner;
            q += 4 + length;
          } else {
            high = Decode(pattern, q, length, bytes);
            q += length;
          }
        }
      }
      set.Members.push_back({low, high});
      if (q < n && pattern[q] == ']') {
        closed = true;
        ++q;
        break;
      }
    }
    if (closed) {
      FElements.push_back({Kind::SetOf, 0, static_cast<uint32_t>(FSets.size())});
      FSets.push_back(std::move(set));
      p = q;
      continue;
    }
    // Unclosed: a plain "[", unless fnmatch refused a member.
    for (const Range& r : set.Members)
      if (r.Low == kBroken) return never();
    FElements.push_back({Kind::Byte, '['});
    ++p;
  }
  return out;
}

bool TShellPattern::SetMatches(const Set& set, uint32_t c) {
  for (const Range& r : set.Members) {
    if (r.Low == kBroken) return false;
    if (r.Low == kClass ? InClass(r.High, c) : (r.Low <= c && c <= r.High)) return !set.Negated;
  }
  return set.Negated;
}

// Iterative, with one saved position for the last "*": every other element
// takes exactly one character, so retrying from the last "*" alone finds
// any match there is, in linear time for the usual patterns, never
// recursive whatever the pattern.
bool TShellPattern::Run(const Compiled& c, std::string_view text, bool bytes) {
  const std::vector<Element>& elements = c.Elements;
  const size_t m = elements.size();
  size_t t = 0, p = 0;
  size_t star_p = std::string_view::npos, star_t = 0;
  while (t < text.size()) {
    if (p < m) {
      const Element& e = elements[p];
      switch (e.What) {
        case Kind::Star:
          star_p = ++p;
          star_t = t;
          continue;
        case Kind::Any:
          t += CharLength(text, t, bytes);
          ++p;
          continue;
        case Kind::Byte:
          if (static_cast<uint8_t>(text[t]) == e.Byte) {
            ++t;
            ++p;
            continue;
          }
          break;
        case Kind::SetOf: {
          size_t length = 1;
          const uint32_t ch = Decode(text, t, length, bytes);
          if (SetMatches(c.Sets[e.SetIndex], ch)) {
            t += length;
            ++p;
            continue;
          }
          break;
        }
        case Kind::Never: return false;
      }
    }
    if (star_p == std::string_view::npos) return false;
    p = star_p;
    star_t += CharLength(text, star_t, bytes);
    t = star_t;
  }
  while (p < m && elements[p].What == Kind::Star) ++p;
  return p == m;
}

// fnmatch in a UTF-8 locale (glibc 2.36, as du uses it) takes a text that
// fails a character at a time again a byte at a time: "??" matches "é" as
// "?" does, and a name that is not UTF-8 is matched by its bytes.
bool TShellPattern::Matches(std::string_view text) const {
  if (NeverMatches()) return false;
  if (Run(FChars, text, false)) return true;
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return Run(FBytes, text, true);
  return false;
}

std::string TShellPattern::FixedPrefix() const {
  std::string fixed;
  for (const Element& e : FChars.Elements) {
    if (e.What != Kind::Byte) break;
    fixed += static_cast<char>(e.Byte);
  }
  return fixed;
}

std::string TShellPattern::FixedSuffix() const {
  const std::vector<Element>& elements = FChars.Elements;
  size_t k = elements.size();
  while (k > 0 && elements[k - 1].What == Kind::Byte) --k;
  std::string fixed;
  for (; k < elements.size(); ++k) fixed += static_cast<char>(elements[k].Byte);
  return fixed;
}

bool TShellPattern::IsPrefixStar() const {
  const std::vector<Element>& elements = FChars.Elements;
  return elements.size() == FixedPrefix().size() + 1 && elements.back().What == Kind::Star;
}

bool TShellPattern::IsSuffixStar() const {
  const std::vector<Element>& elements = FChars.Elements;
  return elements.size() == FixedSuffix().size() + 1 && elements.front().What == Kind::Star;
}

bool TShellPattern::NeverMatches() const {
  return FChars.Elements.size() == 1 && FChars.Elements[0].What == Kind::Never;
}

bool MatchesShellPattern(std::string_view text, std::string_view pattern) {
  return TShellPattern(pattern).Matches(text);
}
