#include "scan/exclude_patterns.h"

#include <algorithm>

#include "platform/platform.h"

namespace {

// What du looks up whole rather than matching: no "?", "*", "[" or "]"
// once the escapes are taken out (none where "\\" is the delimiter).
bool HasWildcards(std::string_view pattern, bool escapes) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (escapes && c == '\\') {
      ++i;
      continue;
    }
    if (c == '?' || c == '*' || c == '[' || c == ']') return true;
  }
  return false;
}

// Such a pattern without its escapes; a backslash at the end stays, as du
// keeps it (so "a\" leaves out a file named a\).
std::string Unescaped(std::string_view pattern, bool escapes) {
  std::string text;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (escapes && pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
    text += pattern[i];
  }
  return text;
}

void AddLength(std::vector<size_t>& lengths, size_t length) {
  const auto at = std::lower_bound(lengths.begin(), lengths.end(), length);
  if (at == lengths.end() || *at != length) lengths.insert(at, length);
}

}  // namespace

std::string TExcludePatterns::Compared(std::string_view text, bool pattern) const {
  std::string out(text);
  if (FRules.OtherDelim != 0) std::replace(out.begin(), out.end(), FRules.OtherDelim, FRules.Delim);
  if (!FRules.IgnoreCase) return out;
  if (!pattern) return platform::NameUpperCase(out);
  // The names of classes keep their case: "[:lower:]" is a class, "[:LOWER:]" none.
  std::string folded;
  for (size_t i = 0; i < out.size();) {
    size_t open = out.find("[:", i);
    if (open == std::string::npos) open = out.size();
    folded += platform::NameUpperCase(out.substr(i, open - i));
    if (open == out.size()) break;
    const size_t close = out.find(":]", open + 2);
    const size_t end = close == std::string::npos ? out.size() : close + 2;
    folded.append(out, open, end - open);
    i = end;
  }
  return folded;
}

TExcludePatterns::TExcludePatterns(std::vector<std::string> patterns, std::string_view top, TNameRules rules)
    : FRules(rules), FPatterns(std::move(patterns)) {
  const char kDelim = FRules.Delim;
  const bool escapes = kDelim != '\\';
  if (!top.empty()) {
    // du names the entries of "tree//" tree/a.
    const std::string named = Compared(top, false);
    size_t end = named.size();
    while (end > 1 && named[end - 1] == kDelim) --end;
    FTop.assign(named, 0, end);
    if (FTop.back() != kDelim) FTop += kDelim;
  }
  for (const std::string& given : FPatterns) {
    const std::string text = Compared(given, true);
    if (!HasWildcards(text, escapes)) {
      FWhole.insert(Unescaped(text, escapes));
      continue;
    }
    TShellPattern pattern(text);
    if (pattern.NeverMatches()) continue;
    if (pattern.IsPrefixStar()) {
      std::string fixed = pattern.FixedPrefix();
      AddLength(FPrefixLengths, fixed.size());
      FPrefixes.insert(std::move(fixed));
    } else if (pattern.IsSuffixStar()) {
      std::string fixed = pattern.FixedSuffix();
      AddLength(FSuffixLengths, fixed.size());
      FSuffixes.insert(std::move(fixed));
    } else {
      std::string prefix = pattern.FixedPrefix(), suffix = pattern.FixedSuffix();
      FWild.push_back({std::move(pattern), std::move(prefix), std::move(suffix)});
    }
  }
}

bool TExcludePatterns::Excludes(std::string_view /*name*/, std::string_view below) const {
  if (Empty()) return false;
  // The name is the last tail of the path, tried with the others.
  thread_local std::string path;
  path.assign(FTop).append(below);
  return MatchesPath(path);  // (FTop is compared already: the same again)
}

bool TExcludePatterns::MatchesPath(std::string_view given) const {
  thread_local std::string compared;
  std::string_view path = given;
  if (FRules.IgnoreCase || FRules.OtherDelim != 0) {
    compared = Compared(given, false);
    path = compared;
  }
  const char kDelim = FRules.Delim;
  // du looks a whole pattern up for the path and the tail after every
  // delimiter; it matches a wildcard pattern against the path and the tail
  // after every delimiter that another does not follow.
  if (!FWhole.empty()) {
    for (size_t start = 0;;) {
      if (FWhole.find(path.substr(start)) != FWhole.end()) return true;
      const size_t delim = path.find(kDelim, start);
      if (delim == std::string_view::npos) break;
      start = delim + 1;
    }
  }
  // Every tail ends where the path does.
  for (const size_t length : FSuffixLengths) {
    if (length > path.size()) break;
    if (FSuffixes.find(path.substr(path.size() - length)) != FSuffixes.end()) return true;
  }
  if (FPrefixes.empty() && FWild.empty()) return false;
  thread_local std::vector<size_t> starts;
  starts.assign(1, 0);
  for (size_t i = 0; i < path.size(); ++i)
    if (path[i] == kDelim && (i + 1 == path.size() || path[i + 1] != kDelim)) starts.push_back(i + 1);
  for (const size_t start : starts) {
    const std::string_view tail = path.substr(start);
    for (const size_t length : FPrefixLengths) {
      if (length > tail.size()) break;
      if (FPrefixes.find(tail.substr(0, length)) != FPrefixes.end()) return true;
    }
  }
  for (const Wild& wild : FWild) {
    if (!path.ends_with(wild.Suffix)) continue;
    for (const size_t start : starts) {
      const std::string_view tail = path.substr(start);
      if (tail.starts_with(wild.Prefix) && wild.Pattern.Matches(tail)) return true;
    }
  }
  return false;
}
