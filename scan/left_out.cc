/*
 * Builds the plain lines that state what a scan left out, one for other file systems under /x and
 * one for entries the exclude patterns matched.
 */
#include "scan/left_out.h"

namespace {

// Thousands of patterns would swamp a header: the first few stand for them.
constexpr size_t kPatternsShown = 5;

// Only exactly 1 takes the singular word: 0 gives "0 folders".
std::string Counted(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::vector<std::string> LeftOutLines(const TScanDetails& scan) {
  std::vector<std::string> lines;
  if (scan.OneFileSystem)
    lines.push_back("Other file systems: not entered (/x), " +
                    Counted(scan.OtherFileSystemFolders, "folder", "folders") + " left out");
  if (!scan.ExcludePatterns.empty()) {
    std::string line = "Exclude patterns: " + Counted(static_cast<int64_t>(scan.Excluded.size()), "entry", "entries") +
                       " left out, matching ";
    for (size_t k = 0; k < scan.ExcludePatterns.size() && k < kPatternsShown; ++k)
      line += (k == 0 ? "\"" : ", \"") + scan.ExcludePatterns[k] + "\"";
    // With 7 patterns the line quotes the first five and ends "and 2 more".
    if (scan.ExcludePatterns.size() > kPatternsShown)
      line += " and " + std::to_string(scan.ExcludePatterns.size() - kPatternsShown) + " more";
    lines.push_back(std::move(line));
  }
  return lines;
}
