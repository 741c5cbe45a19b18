#pragma once
// The entries a run leaves out (/exclude, /exclude-from, Exclude= lines), as
// du --exclude and ncdu --exclude do: a shell pattern ("*" any run of
// characters, the delimiter too; "?" any one character; "[a-z]", "[!a-z]"
// a set; a backslash makes the next character plain on POSIX systems)
// matched against the entry's name and against its path below the scanned
// folder. A left-out entry is neither counted nor entered.
#include <string>
#include <string_view>
#include <vector>

// True when `text` as a whole matches the shell pattern.
bool MatchesShellPattern(std::string_view text, std::string_view pattern);

class TExcludePatterns {
 public:
  TExcludePatterns() = default;
  explicit TExcludePatterns(std::vector<std::string> patterns) : FPatterns(std::move(patterns)) {}
  bool Empty() const { return FPatterns.empty(); }
  const std::vector<std::string>& Patterns() const { return FPatterns; }
  // `below` is the entry's path below the scanned folder, its name last.
  bool Excludes(std::string_view name, std::string_view below) const;

 private:
  std::vector<std::string> FPatterns;
};
