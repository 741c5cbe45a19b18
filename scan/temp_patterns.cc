#include "scan/temp_patterns.h"

#include <deque>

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
}

TTempMatcher::State TTempMatcher::Run(State state, std::string_view text) const {
  for (unsigned char c : text) {
    state = Step(state, c);
    if (state == Matched) break;
  }
  return state;
}

bool TTempMatcher::Matches(int32_t folder_index, const std::string& folder, std::string_view name) {
  if (folder_index != FolderIndex) {
    FolderIndex = folder_index;
    FolderState = Edges.empty() ? 0 : Run(0, folder);
    FolderHit = !Edges.empty() && FolderState == Matched;
    if (!Prefixes.empty()) UpperFolder = AsciiUpper(folder);
    for (const std::string& prefix : Prefixes)
      if (prefix.size() <= UpperFolder.size() && StartsWith(UpperFolder, prefix)) FolderHit = true;
  }
  if (FolderHit) return true;
  if (!Edges.empty() && Run(FolderState, name) == Matched) return true;
  for (const std::string& prefix : Prefixes) {
    if (prefix.size() <= UpperFolder.size()) continue;  // decided by the folder
    if (StartsWith(UpperFolder + AsciiUpper(name), prefix)) return true;
  }
  return false;
}
