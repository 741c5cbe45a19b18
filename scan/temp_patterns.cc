/*
 * Parses temporary-file patterns into a prefix form or a substring form, and builds TTempMatcher
 * from them. Prefixes are compared as strings. Substring parts become an Aho-Corasick automaton
 * over byte classes, with an absorbing Matched state and state numbers multiplied by the class
 * count. EnterFolder runs the automaton over each new folder from where its path parts from the
 * last one, and RunSkipping carries the state through the name, jumping over root stretches.
 */
#include "scan/temp_patterns.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/text.h"

std::optional<TTempPattern> ParseTempPattern(const std::string& upper_pattern) {
  const std::string& q = upper_pattern;
  TTempPattern pattern;
  if (q.find('*') == std::string::npos) {
    pattern.Text = q;
  } else if (q.front() != '*') {
    pattern.Prefix = true;
    pattern.Text = q.substr(0, q.size() - 1);
  } else if (q.back() == '*') {
    // "*CACHE*" gives "CACHE"; "*" and "**" both give "", which is refused below.
    pattern.Text = q.size() >= 2 ? q.substr(1, q.size() - 2) : "";
  } else {
    pattern.Text = q.substr(1);
  }
  if (pattern.Text.empty()) return std::nullopt;
  return pattern;
}

bool MatchesTempPattern(const std::string& upper_path, const std::string& upper_pattern) {
  const std::optional<TTempPattern> pattern = ParseTempPattern(upper_pattern);
  return pattern && pattern->Matches(upper_path);
}

TTempMatcher::TTempMatcher(const std::vector<TTempPattern>& patterns) {
  std::vector<std::string_view> parts;
  for (const TTempPattern& p : patterns) {
    if (p.Prefix)
      Prefixes.push_back(p.Text);
    else if (!p.Text.empty())
      parts.push_back(p.Text);
  }
  if (parts.empty()) return;
  auto class_of = [this](char c) -> uint8_t& { return ClassOf[static_cast<unsigned char>(c)]; };
  for (std::string_view part : parts)
    for (char c : part)
      if (class_of(AsciiUpper(c)) == 0) class_of(AsciiUpper(c)) = static_cast<uint8_t>(Classes++);
  for (char c = 'a'; c <= 'z'; ++c) class_of(c) = class_of(AsciiUpper(c));

  // The trie of the parts; 0 marks a missing edge until the failure links fill it.
  constexpr State kNone = 0;
  std::vector<bool> ends;
  auto add_state = [&] {
    Edges.resize(Edges.size() + Classes, kNone);
    ends.push_back(false);
    return static_cast<State>(ends.size() - 1);
  };
  // The root is state 0 and no trie edge leads back to it, so 0 can mark a missing edge.
  add_state();  // the root
  for (std::string_view part : parts) {
    State s = 0;
    for (char c : part) {
      const uint8_t k = class_of(c);
      if (Edge(s, k) == kNone) {
        const State made = add_state();
        Edge(s, k) = made;
      }
      s = Edge(s, k);
    }
    ends[s] = true;
  }
  Matched = add_state();

  // Breadth first: a state's missing edges are those of its failure state;
  // a state whose failure chain ends a part is itself a match.
  std::vector<State> fail(ends.size(), 0);
  std::deque<State> queue;
  for (size_t k = 0; k < Classes; ++k)
    if (Edge(0, k) != kNone) queue.push_back(Edge(0, k));
  while (!queue.empty()) {
    const State s = queue.front();
    queue.pop_front();
    // Breadth-first order means fail[s] is shallower, so its end flag and its edges are already
    // final.
    if (ends[fail[s]]) ends[s] = true;
    for (size_t k = 0; k < Classes; ++k) {
      const State child = Edge(s, k);
      if (child != kNone && child != Matched) {
        fail[child] = Edge(fail[s], k);
        queue.push_back(child);
      } else {
        Edge(s, k) = Edge(fail[s], k);
      }
    }
  }
  // Once a part is seen the path matches, whatever follows.
  for (State& next : Edges)
    if (ends[next]) next = Matched;
  for (size_t k = 0; k < Classes; ++k) Edge(Matched, k) = Matched;
  // From here a state is its row offset in Edges, and Edge(), which multiplies again, must not be
  // used.
  for (State& next : Edges) next *= static_cast<State>(Classes);
  Matched *= static_cast<State>(Classes);

  std::vector<unsigned char> exits;
  // The root row starts at offset 0, so Edges[ClassOf[c]] is where byte c leads from the root.
  for (int c = 0; c < 256; ++c)
    if (Edges[ClassOf[c]] != 0) {
      RootExit[c] = true;
      exits.push_back(static_cast<unsigned char>(c));
    }
  BlockWise = !exits.empty() && exits.size() <= kMostExits;
  for (size_t k = 0; BlockWise && k < kMostExits; ++k)
    Exits[k] = static_cast<char>(k < exits.size() ? exits[k] : exits[0]);
}

TTempMatcher::State TTempMatcher::RunSkipping(State state, std::string_view text) const {
  const State* edges = Edges.data();
  const uint8_t* class_of = ClassOf.data();
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    // At the root a byte that is not an exit leads back to the root, so such bytes can be skipped
    // without stepping.
    if (state == 0) {
      // Nothing changes until a byte that leaves the root.
#if defined(__SSE2__)
      if (BlockWise && end - p >= 16) {
        const __m128i e0 = _mm_set1_epi8(Exits[0]), e1 = _mm_set1_epi8(Exits[1]);
        const __m128i e2 = _mm_set1_epi8(Exits[2]), e3 = _mm_set1_epi8(Exits[3]);
        for (; end - p >= 16; p += 16) {
          const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
          const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, e0), _mm_cmpeq_epi8(block, e1)),
                                            _mm_or_si128(_mm_cmpeq_epi8(block, e2), _mm_cmpeq_epi8(block, e3)));
          // Bit i of the mask is set where byte i of the block is an exit byte, and countr_zero
          // finds the first one.
          if (const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(hits))) {
            p += std::countr_zero(found);
            break;
          }
        }
      }
#endif
      while (p != end && !RootExit[static_cast<unsigned char>(*p)]) ++p;
      if (p == end) break;
    }
    // Steps until the state falls back to the root or the text ends. Matched keeps itself and is
    // not 0, so a match is carried to the end.
    do state = edges[state + class_of[static_cast<unsigned char>(*p++)]];
    while (state != 0 && p != end);
  }
  return state;
}

void TTempMatcher::EnterFolder(int32_t folder_index, const std::string& folder) {
  FolderIndex = folder_index;
  // What the two paths share, eight bytes at a time.
  const size_t most = std::min(folder.size(), LastFolder.size());
  size_t shared = 0;
  // Compares eight bytes at a time, then finishes byte by byte, stopping at the first difference.
  for (uint64_t a, b; shared + 8 <= most; shared += 8) {
    std::memcpy(&a, folder.data() + shared, 8);
    std::memcpy(&b, LastFolder.data() + shared, 8);
    if (a != b) break;
  }
  while (shared < most && folder[shared] == LastFolder[shared]) ++shared;
  LastFolder.resize(shared);
  LastFolder.append(folder, shared);
  if (!Edges.empty()) {
    const State* edges = Edges.data();
    const uint8_t* class_of = ClassOf.data();
    // LastStates[i] is the state after i bytes of the folder. For "/A/B/" followed by "/A/C/",
    // shared is 3, so only "C/" is run.
    LastStates.resize(shared + 1);
    State state = LastStates.back();
    for (size_t i = shared; i < folder.size(); ++i) {
      state = edges[state + class_of[static_cast<unsigned char>(folder[i])]];
      LastStates.push_back(state);
    }
  }
  FolderState = LastStates.back();
  FolderHit = !Edges.empty() && FolderState == Matched;
  if (!Prefixes.empty()) {
    // UpperFolder keeps the shared upper-cased start of the path, and only the rest is upper-cased
    // again.
    UpperFolder.resize(std::min(shared, UpperFolder.size()));
    UpperFolder += AsciiUpper(std::string_view(folder).substr(UpperFolder.size()));
  }
  FolderPrefixOpen = false;
  // A prefix no longer than the folder is decided here, while a longer one may still be completed
  // by a name.
  for (const std::string& prefix : Prefixes) {
    if (prefix.size() > UpperFolder.size())
      FolderPrefixOpen = true;
    else if (StartsWith(UpperFolder, prefix))
      FolderHit = true;
  }
}

bool TTempMatcher::PrefixMatches(std::string_view name) const {
  for (const std::string& prefix : Prefixes) {
    if (prefix.size() <= UpperFolder.size()) continue;  // decided by the folder
    if (StartsWith(UpperFolder + AsciiUpper(name), prefix)) return true;
  }
  return false;
}
