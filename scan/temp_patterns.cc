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

namespace {
unsigned char Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c; }
}  // namespace

TTempMatcher::TTempMatcher(const std::vector<TTempPattern>& patterns) {
  std::vector<std::string_view> parts;
  for (const TTempPattern& p : patterns) {
    if (p.Prefix)
      Prefixes.push_back(p.Text);
    else if (!p.Text.empty())
      parts.push_back(p.Text);
  }
  if (parts.empty()) return;
  for (std::string_view part : parts)
    for (unsigned char c : part)
      if (ClassOf[Upper(c)] == 0) ClassOf[Upper(c)] = static_cast<uint8_t>(Classes++);
  for (int c = 'a'; c <= 'z'; ++c) ClassOf[c] = ClassOf[Upper(static_cast<unsigned char>(c))];

  // The trie of the parts; 0 marks a missing edge until the failure links fill it.
  constexpr State kNone = 0;
  std::vector<bool> ends;
  auto add_state = [&] {
    States.emplace_back(Classes, kNone);
    ends.push_back(false);
    return static_cast<State>(States.size() - 1);
  };
  add_state();  // the root
  for (std::string_view part : parts) {
    State s = 0;
    for (unsigned char c : part) {
      State& next = States[s][ClassOf[c]];
      if (next == kNone) {
        const State made = add_state();
        States[s][ClassOf[c]] = made;  // add_state may have moved States[s]
        s = made;
      } else {
        s = next;
      }
    }
    ends[s] = true;
  }
  Matched = add_state();

  // Breadth first: a state's missing edges are those of its failure state;
  // a state whose failure chain ends a part is itself a match.
  std::vector<State> fail(States.size(), 0);
  std::deque<State> queue;
  for (size_t k = 0; k < Classes; ++k) {
    const State child = States[0][k];
    if (child != kNone) queue.push_back(child);
  }
  while (!queue.empty()) {
    const State s = queue.front();
    queue.pop_front();
    if (ends[fail[s]]) ends[s] = true;
    for (size_t k = 0; k < Classes; ++k) {
      const State child = States[s][k];
      if (child != kNone && child != Matched) {
        fail[child] = States[fail[s]][k];
        queue.push_back(child);
      } else {
        States[s][k] = States[fail[s]][k];
      }
    }
  }
  // Once a part is seen the path matches, whatever follows.
  for (State s = 0; s < Matched; ++s)
    for (State& next : States[s])
      if (ends[next]) next = Matched;
  States[Matched].assign(Classes, Matched);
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
    FolderState = States.empty() ? 0 : Run(0, folder);
    FolderHit = !States.empty() && FolderState == Matched;
    if (!Prefixes.empty()) UpperFolder = AsciiUpper(folder);
    for (const std::string& prefix : Prefixes)
      if (prefix.size() <= UpperFolder.size() && StartsWith(UpperFolder, prefix)) FolderHit = true;
  }
  if (FolderHit) return true;
  if (!States.empty() && Run(FolderState, name) == Matched) return true;
  for (const std::string& prefix : Prefixes) {
    if (prefix.size() <= UpperFolder.size()) continue;  // decided by the folder
    if (StartsWith(UpperFolder + AsciiUpper(name), prefix)) return true;
  }
  return false;
}
