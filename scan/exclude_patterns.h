#pragma once
// The entries a run leaves out (/exclude, /exclude-from, Exclude= lines), as
// du --exclude leaves them out: each pattern (see TShellPattern) is matched
// against the entry's path as the walk names it, the scanned folder as the
// user named it first ("tree/a/b"), and against every tail of that path
// after a delimiter ("a/b", "b"). So "b" leaves out every entry named b,
// "a/b" every b in a folder a, "*/cache" a cache folder at any depth, the
// top one too. A left-out entry is neither counted nor entered.
//
// Where the system compares names without regard to case and takes "/" for
// its delimiter "\\" (Windows), patterns and paths are compared that way
// too: "*.LOG" leaves out a.log, "data/plain" data\\plain.
//
// Patterns without wildcards are looked up in a hash set, as are the fixed
// texts of "text*" and "*text" patterns; only the others are tried one by
// one, so thousands of file names in an exclude file cost little.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"
#include "scan/shell_pattern.h"

// How paths compare: the platform's rule, or another one for tests.
struct TNameRules {
  char Delim = platform::kPathDelim;
  char OtherDelim = platform::kOtherPathDelim;  // taken for Delim; 0: none
  bool IgnoreCase = platform::kNamesIgnoreCase;
};

class TExcludePatterns {
 public:
  TExcludePatterns() = default;
  // `top` is the scanned folder as the user named it; empty, the paths
  // start below it.
  explicit TExcludePatterns(std::vector<std::string> patterns, std::string_view top = {},
                            TNameRules rules = {});
  bool Empty() const { return FPatterns.empty(); }
  const std::vector<std::string>& Patterns() const { return FPatterns; }
  // `below` is the entry's path below the scanned folder, its name last.
  bool Excludes(std::string_view name, std::string_view below) const;
  // The same for a whole path as du would name it.
  bool MatchesPath(std::string_view path) const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using TextSet = std::unordered_set<std::string, Hash, std::equal_to<>>;
  struct Wild {
    TShellPattern Pattern;
    std::string Prefix, Suffix;
  };

  // A path or pattern in the form compared: delimiters made one, case
  // folded where it does not count (a pattern's classes, "[:lower:]", kept).
  std::string Compared(std::string_view text, bool pattern) const;

  TNameRules FRules;
  std::vector<std::string> FPatterns;
  std::string FTop;                                    // ends in the delimiter, or empty
  TextSet FWhole;                                      // patterns without wildcards
  TextSet FPrefixes, FSuffixes;                        // "text*", "*text"
  std::vector<size_t> FPrefixLengths, FSuffixLengths;  // the lengths those sets hold, each once
  std::vector<Wild> FWild;                             // the rest
};
