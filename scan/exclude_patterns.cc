#include "scan/exclude_patterns.h"

#include "platform/platform.h"

namespace {

// The set at the start of `p` ("[" already taken) against `c`; `length`
// gets the set's length up to and with its "]", 0 when it has none (then
// "[" is a plain character, as the shell takes it).
bool SetMatches(std::string_view p, unsigned char c, size_t& length) {
  size_t i = 0;
  bool negated = false;
  if (i < p.size() && (p[i] == '!' || p[i] == '^')) {
    negated = true;
    ++i;
  }
  bool found = false;
  bool first = true;
  while (i < p.size() && (p[i] != ']' || first)) {
    first = false;
    auto low = static_cast<unsigned char>(p[i]);
    if (low == '\\' && platform::kPathDelim != '\\' && i + 1 < p.size()) low = static_cast<unsigned char>(p[++i]);
    ++i;
    unsigned char high = low;
    if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
      high = static_cast<unsigned char>(p[i + 1]);
      if (high == '\\' && platform::kPathDelim != '\\' && i + 2 < p.size()) high = static_cast<unsigned char>(p[++i + 1]);
      i += 2;
    }
    if (c >= low && c <= high) found = true;
  }
  if (i >= p.size()) {
    length = 0;
    return false;
  }
  length = i + 1;
  return found != negated;
}

}  // namespace

// Iterative, with one saved position for the last "*": linear in practice
// and never recursive, whatever the pattern.
bool MatchesShellPattern(std::string_view text, std::string_view pattern) {
  size_t t = 0, p = 0;
  size_t star_p = std::string_view::npos, star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      const char pc = pattern[p];
      if (pc == '*') {
        star_p = ++p;
        star_t = t;
        continue;
      }
      if (pc == '?') {
        ++p;
        ++t;
        continue;
      }
      if (pc == '[') {
        size_t length = 0;
        const bool hit = SetMatches(pattern.substr(p + 1), static_cast<unsigned char>(text[t]), length);
        if (length != 0) {
          if (hit) {
            p += 1 + length;
            ++t;
            continue;
          }
        } else if (text[t] == '[') {
          ++p;
          ++t;
          continue;
        }
      } else {
        char literal = pc;
        size_t step = 1;
        if (pc == '\\' && platform::kPathDelim != '\\' && p + 1 < pattern.size()) {
          literal = pattern[p + 1];
          step = 2;
        }
        if (literal == text[t]) {
          p += step;
          ++t;
          continue;
        }
      }
    }
    if (star_p == std::string_view::npos) return false;
    p = star_p;
    t = ++star_t;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool TExcludePatterns::Excludes(std::string_view name, std::string_view below) const {
  for (const std::string& pattern : FPatterns)
    if (MatchesShellPattern(name, pattern) || MatchesShellPattern(below, pattern)) return true;
  return false;
}
