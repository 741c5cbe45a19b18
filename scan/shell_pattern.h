#pragma once
// A shell pattern matched as du --exclude matches one: the C library's
// fnmatch with no flags, in a UTF-8 locale. "*" is any run of characters,
// the path delimiter and a leading dot too; "?" one character; "[...]" a
// set ("!" or "^" first negates it; ranges, [:digit:] and the other
// classes, [=c=], [.c.]); on POSIX systems a backslash makes the next
// character plain. A text is taken a UTF-8 character at a time, and when
// that fails a byte at a time, as fnmatch takes it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TShellPattern {
 public:
  explicit TShellPattern(std::string_view pattern);
  bool Matches(std::string_view text) const;
  // True for a pattern fnmatch matches nothing against (a trailing
  // backslash, an unknown class such as [:foo:]).
  bool NeverMatches() const;
  // The plain text the pattern starts with, and ends with, before its
  // first and after its last wildcard.
  std::string FixedPrefix() const;
  std::string FixedSuffix() const;
  // A pattern whose only wildcard is one "*" at the end (or at the start):
  // it matches what starts (ends) with the fixed text.
  bool IsPrefixStar() const;
  bool IsSuffixStar() const;

 private:
  struct Range {
    uint32_t Low, High;  // characters, or a class (Low = kClass, High its number)
  };
  struct Set {
    std::vector<Range> Members;
    bool Negated = false;
    bool Broken = false;  // a member fnmatch refuses (an unknown class): no match from there on
  };
  enum class Kind : uint8_t { Byte, Any, Star, SetOf, Never };
  struct Element {
    Kind What;
    uint8_t Byte = 0;
    uint32_t SetIndex = 0;
  };
  struct Compiled {
    std::vector<Element> Elements;
    std::vector<Set> Sets;
  };
  static Compiled Compile(std::string_view pattern, bool bytes);
  static bool Run(const Compiled& c, std::string_view text, bool bytes);
  static bool SetMatches(const Set& set, uint32_t c);

  Compiled FChars, FBytes;  // a UTF-8 character at a time, a byte at a time
};

// True when `text` as a whole matches the shell pattern.
bool MatchesShellPattern(std::string_view text, std::string_view pattern);
