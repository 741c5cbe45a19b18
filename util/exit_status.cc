/*
 * Keeps the run's status in globals under one mutex: the worst exit code, the failure count, the
 * first error message, the pending error groups, per-kind totals and two end-of-run callbacks.
 * ReportError and ReportWarning write their line at once through WriteLine. ReportGroupedError
 * only logs and collects; FlushGroupedErrors later writes one line per kind and cause, then
 * forgets the groups. ProcessExitCode runs the end action, then hands the worst code to the plugin
 * answer, taking each callback out so it runs once.
 */
#include "util/exit_status.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "util/log.h"
#include "util/text.h"

namespace {

// How many objects a grouped line names before "...".
constexpr size_t kNamedObjects = 3;

// One pending line: Count counts every report of its kind and cause, and First holds at most
// kNamedObjects of their objects, in the order reported.
struct Group {
  ErrorKind Kind;
  long long Count = 0;
  std::vector<std::string> First;
};

std::mutex g_mutex;
int g_exit_code = kExitOk;
std::function<void(const std::string&)> g_write;
// Keyed by kind (its singular text) and cause, in the order first seen.
std::vector<std::pair<std::pair<std::string, std::string>, Group>> g_groups;
// Every grouped error so far by kind, written or not.
std::map<std::string, long long> g_counts;
long long g_failures = 0;
std::string g_first_error;
std::function<int(int)> g_plugin_answer;
std::function<void()> g_run_end;

// Every caller holds g_mutex, so a g_write callback must not call back into these functions:
// std::mutex is not recursive.
void WriteLine(const std::string& text) {
  const std::string line = "tarvelo: " + PrintableText(text) + "\n";
  if (g_write) {
    g_write(line);
  } else {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace

void NoteExitCode(int code) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The status only rises: a later kExitOk or smaller code never lowers it.
  if (code > g_exit_code) g_exit_code = code;
  if (code != kExitOk) ++g_failures;
}
void NoteRunFailed() { NoteExitCode(kExitFailed); }
int RunExitCode() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_exit_code;
}

void SetErrorOutput(std::function<void(const std::string& line)> write) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_write = std::move(write);
}

void ReportError(const std::string& message, int code) {
  LogError(message);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (code > g_exit_code) g_exit_code = code;
  if (code != kExitOk) ++g_failures;
  // An empty message leaves the slot empty, so the next non-empty one still becomes the first.
  if (g_first_error.empty()) g_first_error = message;
  WriteLine(message);
}

void ReportWarning(const std::string& message) {
  LogInfo(message);
  std::lock_guard<std::mutex> lock(g_mutex);
  WriteLine(message);
}

void ReportGroupedError(const ErrorKind& kind, const std::string& cause, const std::string& object,
                        int code) {
  LogError(std::string(kind.Singular) + " (" + cause + "): " + object);
  std::lock_guard<std::mutex> lock(g_mutex);
  // Grouped errors raise the status but are not counted in g_failures, so FailuresNoted leaves
  // them out.
  if (code > g_exit_code) g_exit_code = code;
  const auto key = std::make_pair(std::string(kind.Singular), cause);
  Group* group = nullptr;
  // A linear search keeps the groups in first-seen order. The pointer is used only under this
  // lock, before another push_back could move the vector.
  for (auto& [k, g] : g_groups)
    if (k == key) group = &g;
  if (!group) {
    g_groups.push_back({key, Group{kind, 0, {}}});
    group = &g_groups.back().second;
  }
  ++group->Count;
  ++g_counts[kind.Singular];
  // With four reports of one cause, First keeps the first three and Count reads 4, so the flushed
  // line ends in ", ...".
  if (group->First.size() < kNamedObjects) group->First.push_back(object);
}

void FlushGroupedErrors() {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const auto& [key, group] : g_groups) {
    std::string line = std::to_string(group.Count) + " " +
                       (group.Count == 1 ? group.Kind.Singular : group.Kind.Plural);
    if (!key.second.empty()) line += " (" + key.second + ")";
    line += ": ";
    for (size_t i = 0; i < group.First.size(); ++i) line += (i ? ", " : "") + group.First[i];
    if (group.Count > static_cast<long long>(group.First.size())) line += ", ...";
    WriteLine(line);
  }
  // g_counts is not cleared here, so GroupedErrorCount still sees flushed errors, and a later
  // flush writes only newer groups.
  g_groups.clear();
}

long long GroupedErrorCount(const ErrorKind& kind) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto found = g_counts.find(kind.Singular);
  return found == g_counts.end() ? 0 : found->second;
}

long long FailuresNoted() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_failures;
}

std::string FirstErrorMessage() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_first_error;
}

void SetPluginAnswer(std::function<int(int)> answer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_plugin_answer = std::move(answer);
}

void SetRunEndAction(std::function<void()> action) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_run_end = std::move(action);
}

int ProcessExitCode() {
  std::function<void()> run_end;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Swapping leaves g_run_end empty, so a second call runs nothing. The action runs outside the
    // lock so it may report errors itself, and the status is read only after it.
    run_end.swap(g_run_end);  // done once
  }
  if (run_end) run_end();
  const int ordinary = RunExitCode();
  std::function<int(int)> answer;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    answer.swap(g_plugin_answer);  // asked once
  }
  return answer ? answer(ordinary) : ordinary;
}

void ResetRunStatus() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_exit_code = kExitOk;
  g_failures = 0;
  g_first_error.clear();
  g_plugin_answer = nullptr;
  g_run_end = nullptr;
  g_groups.clear();
  g_counts.clear();
}
