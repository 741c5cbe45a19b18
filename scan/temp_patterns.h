#pragma once
// The patterns of the temporary-file list and the matcher that tests every
// file of a scan against all of them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One upper-cased pattern of the temporary-file list in the form it is
// matched in: "x*" (a star not first) asks for a path beginning with x; "*x*",
// "*x" and a pattern without a star ask for x anywhere in the path.
struct TTempPattern {
  bool Prefix = false;
  std::string Text;
  bool Matches(std::string_view upper_path) const {
    return Prefix ? upper_path.substr(0, Text.size()) == Text : upper_path.find(Text) != std::string_view::npos;
  }
};
// The form of a pattern; nothing for one that matches no path ("*", "**").
std::optional<TTempPattern> ParseTempPattern(const std::string& upper_pattern);
// The temporary-file test of one upper-cased full path against one
// upper-cased pattern of the temporary-file list.
bool MatchesTempPattern(const std::string& upper_path, const std::string& upper_pattern);

// Whether folder + name, upper-cased (ASCII letters only), matches any of a
// set of patterns. The "anywhere" patterns run as one automaton
// (Aho-Corasick): each character is looked at once whatever the number of
// patterns, and the state at the end of a folder serves every name in it, so
// a file costs one step per character of its name. At the root state only a
// byte that begins a pattern changes the state; when few bytes do (the
// shipped list: '.', '~', '/'), a name is searched for them sixteen bytes at
// a time (where the processor has SSE2) and the automaton steps only from
// there.
class TTempMatcher {
 public:
  explicit TTempMatcher(const std::vector<TTempPattern>& patterns);

  bool Empty() const { return Edges.empty() && Prefixes.empty(); }
  // Files come folder by folder: the folder's part is worked out again only
  // when folder_index changes, and then only past what its path shares with
  // the folder before.
  // Inline: it runs once a file.
  bool Matches(int32_t folder_index, const std::string& folder, std::string_view name) {
    if (folder_index != FolderIndex) EnterFolder(folder_index, folder);
    if (FolderHit) return true;
    if (!Edges.empty() && RunSkipping(FolderState, name) == Matched) return true;
    return FolderPrefixOpen && PrefixMatches(name);
  }

 private:
  // Once built, a state is the offset of its row in Edges: a step is one
  // add and one load, no multiply.
  using State = uint32_t;
  State& Edge(State state, size_t cls) { return Edges[state * Classes + cls]; }
  void EnterFolder(int32_t folder_index, const std::string& folder);
  // A prefix longer than the folder begins folder + name.
  bool PrefixMatches(std::string_view name) const;
  // The state after text, skipping the stretches at the root that no
  // pattern begins in.
  State RunSkipping(State state, std::string_view text) const;

  // Bytes that occur in no pattern share class 0; a letter and its lower
  // case share one class.
  std::array<uint8_t, 256> ClassOf{};
  size_t Classes = 1;
  // Transitions, Classes per state; the last state is "matched" and keeps
  // itself, so a run need not stop at a match to report it.
  std::vector<State> Edges;
  State Matched = 0;
  std::vector<std::string> Prefixes;  // must begin the path
  // The bytes that leave the root, as a table and, when at most
  // kMostExits, as a list for the block-wise search.
  static constexpr size_t kMostExits = 4;
  std::array<bool, 256> RootExit{};
  bool BlockWise = false;
  std::array<char, kMostExits> Exits{};  // unused ones repeat the first

  int32_t FolderIndex = -1;
  State FolderState = 0;
  bool FolderHit = false;
  bool FolderPrefixOpen = false;  // a prefix is longer than the folder
  std::string UpperFolder;
  // The folder entered last and the state after each of its bytes (one more
  // than its length): the next folder, which mostly shares the start of its
  // path with it (a sub-folder, a sibling), is run from where they part.
  std::string LastFolder;
  std::vector<State> LastStates{0};
};
