/*
 * Holds the one table of switches and the checks that judge an argument against it. SwitchWord
 * cuts an argument's name part, and FindSwitch looks that part up with case ignored. For an
 * unknown argument, NearestSwitchName proposes a spelling, either from a dash form or by edit
 * distance. SwitchArgumentProblem first tests what follows the name against the entry's form, then
 * passes the whole argument to the entry's Check function, which returns an empty string when the
 * value is good.
 */
#include "driver/switch_table.h"

#include <algorithm>
#include <exception>

#include "driver/browse_run.h"
#include "driver/duplicates_run.h"
#include "driver/param_object.h"
#include "driver/switches.h"
#include "history/retention/keep_rules.h"
#include "platform/platform.h"
#include "reports/monitoring/plugin_check.h"
#include "util/text.h"

namespace {

// Every message from these checks starts with the argument in quotes, as PrintableText gives it.
std::string Quoted(const std::string& argument) { return "\"" + PrintableText(argument) + "\""; }

std::string CheckThreads(const std::string& argument) {
  const std::string value = SwitchValue(argument);
  int64_t count = 0;
  // Digits only, and at most nine of them, keep the number below a billion before ParseInt. So
  // "/threads:+4", "/threads:0" and a ten-digit count are all refused.
  if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos && value.size() <= 9 &&
      ParseInt(value, count) && count >= 1)
    return "";
  return Quoted(argument) + ": give /threads:N with N a whole number from 1";
}

std::string CheckHardLinks(const std::string& argument) {
  // Case is ignored: "/hardlinks:Each" passes.
  const std::string value = AsciiUpper(SwitchValue(argument));
  if (value == "EACH" || value == "ONCE") return "";
  return Quoted(argument) + ": the hard-link rule is once or each";
}

std::string CheckExcludeFrom(const std::string& argument) {
  const std::string file = SwitchValue(argument);
  try {
    // The file is read whole only to learn whether it can be read; the text is dropped, and the
    // failure's message becomes the problem.
    platform::ReadWholeFile(file);
  } catch (const std::exception& e) {
    return Quoted(argument) + ": " + e.what();
  }
  return "";
}

std::string CheckDuplicates(const std::string& argument) {
  // DuplicateOptionsOf parses the whole argument, and only whether its result is false is used
  // here.
  if (DuplicateOptionsOf(argument)) return "";
  return Quoted(argument) + ": give /dupes, /dupes:MINSIZE (a number, K, M, G or T after it), /dupes:verify "
                            "or both, then ;filename";
}

std::string CheckThreshold(const std::string& argument) {
  std::string error;
  if (ParseThresholdSwitch(argument, error)) return "";
  // This message does not quote the argument; it names it after "invalid threshold".
  return "invalid threshold " + PrintableText(argument) + ": " + error;
}

// "/sqlite" or "/sqlite:totals", and the same of /odbc.
std::string CheckTotals(const std::string& argument) {
  // The rest is everything after the name, upper-cased: "/sqlite:Totals" gives ":TOTALS" and
  // passes, while "/sqlite;x" gives ";X" and is refused.
  const std::string rest = AsciiUpper(argument.substr(SwitchWord(argument).size()));
  if (rest.empty() || rest == ":TOTALS") return "";
  return Quoted(argument) + ": the only value is \":totals\" (store the totals only)";
}

std::string CheckKeep(const std::string& argument) {
  TKeepRules rules;
  // The rules parsed into are thrown away; only the returned problem text matters.
  const std::string problem = ParseKeepSwitch(SwitchValue(argument), rules);
  return problem.empty() ? "" : Quoted(argument) + ": " + problem;
}

std::string CheckTimeout(const std::string& argument) {
  std::string error;
  // Timeout and nohistory share the "invalid switch" wording.
  if (ParseTimeoutSwitch(argument, error)) return "";
  return "invalid switch " + PrintableText(argument) + ": " + error;
}

std::string CheckNoHistory(const std::string& argument) {
  std::string error;
  if (ParseNoHistorySwitch(argument, error)) return "";
  return "invalid switch " + PrintableText(argument) + ": " + error;
}

using F = TSwitchForm;
// Group headings: each entry carries one, and the usage document lists the entries under it in
// table order.
constexpr const char* kExtra = "Extra commands and help";
constexpr const char* kScan = "Scan options";
constexpr const char* kDatabase = "Database options";
constexpr const char* kReports = "Reports";
constexpr const char* kMonitoring = "Monitoring";

// Optimal string alignment distance, ASCII case ignored.
size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b; row 0 and
  // column 0 count plain insertions.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  // Only A to Z are folded down, so bytes outside ASCII compare as they are.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two neighbouring characters swapped cost one step, not two: "/tpo" to "/top" is 1.
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  // Example: "/sqllite" to "/sqlite" is 1, one deletion.
  return d[a.size()][b.size()];
}

}  // namespace

const std::vector<TSwitchEntry>& SwitchTable() {
  // Built once, on the first call, as a function-local static. Aliases such as /txt and /text
  // share a code, so a code does not name a single entry; FindSwitch returns the first entry whose
  // name matches.
  static const std::vector<TSwitchEntry> kTable = {
      {"/listroot", kParamListRoot, F::Bare, kExtra, "", "list the folder's top level", nullptr},
      {"/cat", kParamCat, F::Bare, kExtra, "", "print a picture", nullptr},
      {"/test", kParamTest, F::Bare, kExtra, "", "check the switches and say what a run would do", nullptr},
      {"/fleet", kParamFleet, F::Report, kExtra, ";filename", "fleet report of the scan catalogue", nullptr},
      {"/flush", kParamFlush, F::Bare, kExtra, "", "send the spooled scans to the ODBC data source or PostgreSQL",
       nullptr},
      {"/catalogue", kParamCatalogue, F::Bare, kExtra, "", "catalogue the scans stored before", nullptr},
      {"/prune", kParamPrune, F::Bare, kExtra, "", "apply the keep rules to the stored scans", nullptr},
      {"/vacuum", kParamVacuum, F::Bare, kExtra, "", "with /prune: shrink the history database", nullptr},
      {"/?", kParamHelp, F::Bare, kExtra, " [SWITCH]", "this help, or one switch in full", nullptr},
      {"/h", kParamHelp, F::Bare, kExtra, "", "the same as /?", nullptr},
      {"--help", kParamHelp, F::Bare, kExtra, "", "the same as /?", nullptr},
      {"-h", kParamHelp, F::Bare, kExtra, "", "the same as /?", nullptr},
      {"--version", kParamVersion, F::Bare, kExtra, "", "print the version line", nullptr},
      {"/u", kParamUsage, F::Bare, kExtra, "", "show the usage document", nullptr},

      {"/o", kParamQuiet, F::Bare, kScan, "", "no status output", nullptr},
      {"/p", kParamProgress, F::Bare, kScan, "", "live progress on standard error", nullptr},
      {"/threads", kParamThreads, F::Value, kScan, ":N", "walk with N threads", CheckThreads},
      {"/hardlinks", kParamHardLinks, F::Value, kScan, ":each", "count every name of a hard-linked file",
       CheckHardLinks},
      {"/x", kParamOneFileSystem, F::Bare, kScan, "", "stay on one file system", nullptr},
      {"/direct", kParamDirect, F::OptionalValue, kScan, "[:VOLUME]",
       "read the volume's own tables instead of walking the folder", nullptr},
      {"/exclude", kParamExclude, F::Value, kScan, ":PATTERN", "leave out what the pattern matches", nullptr},
      {"/exclude-from", kParamExcludeFrom, F::Value, kScan, ":FILE", "leave out what the file's patterns match",
       CheckExcludeFrom},
      {"/debug", kParamDebug, F::Bare, kScan, "", "the scan engine logs details", nullptr},
      {"/nouser", kParamNoUser, F::Bare, kScan, "", "do not collect file owners", nullptr},
      {"/notemp", kParamNoTemp, F::Bare, kScan, "", "no temporary-file statistics", nullptr},
      {"/noprocess", kParamNoProcess, F::Bare, kScan, "", "scan only, no analysis", nullptr},

      {"/sqlite", kParamSQLite, F::OptionalValue, kDatabase, "[:totals]",
       "store the scan (or its totals only) in the history database", CheckTotals},
      {"/odbc", kParamODBC, F::OptionalValue, kDatabase, "[:totals]",
       "store the scan (or its totals only) in the ODBC data source or PostgreSQL", CheckTotals},
      {"/dbstructured", kParamDBStructured, F::Bare, kDatabase, "", "the structured database schema", nullptr},
      {"/systemtable", kParamSystemTable, F::OptionalValue, kDatabase, ":name", "name of the system table",
       nullptr},
      {"/datatable", kParamDataTable, F::OptionalValue, kDatabase, ":name", "name of the data table", nullptr},
      {"/updatescanhistory", kParamUpdateScanHistory, F::Bare, kDatabase, "",
       "also add the scan to the scan history", nullptr},
      {"/pg", kParamPg, F::Value, kDatabase, ":CONNINFO",
       "store the scan in PostgreSQL through libpq (COPY)", nullptr},
      {"/spool", kParamSpool, F::Bare, kDatabase, "", "keep a scan the ODBC data source or PostgreSQL cannot take",
       nullptr},
      {"/keep", kParamKeep, F::Value, kDatabase, ":RULES", "keep rules of the stored scans' detail",
       CheckKeep},

      {"/csv", kParamCSV, F::Report, kReports, "{options};filename", "CSV report", nullptr},
      {"/txt", kParamText, F::Report, kReports, "{options};filename", "text report", nullptr},
      {"/text", kParamText, F::Report, kReports, "{options};filename", "the same as /txt", nullptr},
      {"/htm", kParamHTML, F::Report, kReports, "{options};filename", "HTML report with charts", nullptr},
      {"/html", kParamHTML, F::Report, kReports, "{options};filename", "the same as /htm", nullptr},
      {"/xml", kParamXML, F::Report, kReports, "{options};filename", "XML report", nullptr},
      {"/xfl", kParamXFL, F::Report, kReports, ";filename", "XML list of every file and folder", nullptr},
      {"/ncdu", kParamNcdu, F::Report, kReports, ";filename", "export for the ncdu and gdu browsers", nullptr},
      {"/growth", kParamGrowth, F::Report, kReports, ";filename", "what grew since the scan before", nullptr},
      {"/top", kParamTop, F::CountReport, kReports, "[:N][;filename]", "the N biggest folders at any depth",
       nullptr},
      {"/topfiles", kParamTopFiles, F::CountReport, kReports, "[:N][;filename]",
       "the N biggest files at any depth", nullptr},
      {"/dupes", kParamDupes, F::OptionalValue, kReports, "[:MINSIZE][:verify][;filename]",
       "the duplicate files and the space they waste", CheckDuplicates},
      {"/prom", kParamProm, F::Report, kReports, ";filename", "Prometheus metrics", nullptr},
      {"/treemap", kParamTreemap, F::Report, kReports, ";filename", "interactive treemap page", nullptr},
      {"/browse", kParamBrowse, F::OptionalValue, kReports, "[:readonly|:last|:YYYYMMDDhhmmss]",
       "browse the scan in the terminal, and delete with care", BrowseArgumentProblem},
      {"/sum", kParamSummary, F::Bare, kReports, "", "summary on the console", nullptr},
      {"/open", kParamOpen, F::Bare, kReports, "", "open the report just before it", nullptr},
      {"/utf8", kParamUtf8, F::Bare, kReports, "", "text and CSV reports in UTF-8", nullptr},

      {"/check", kParamCheck, F::Bare, kMonitoring, "", "answer as a monitoring plugin", nullptr},
      {"/warn", kParamWarn, F::Value, kMonitoring, ":FIGURE=RANGE", "warning threshold of /check",
       CheckThreshold},
      {"/crit", kParamCrit, F::Value, kMonitoring, ":FIGURE=RANGE", "critical threshold of /check",
       CheckThreshold},
      {"/timeout", kParamTimeout, F::Value, kMonitoring, ":SECONDS",
       "with /check: answer UNKNOWN before SECONDS have passed", CheckTimeout},
      {"/nohistory", kParamNoHistory, F::Value, kMonitoring, ":unknown|ok",
       "with /check: too little history for a threshold is UNKNOWN (or OK)", CheckNoHistory},
  };
  return kTable;
}

std::string_view SwitchWord(std::string_view argument) {
  // find_first_of gives npos when none of the four characters is there, and min then keeps the
  // whole argument: "/top:5;f" gives "/top", and "/x" gives "/x".
  return argument.substr(0, std::min(argument.size(), argument.find_first_of(":;{}")));
}

const TSwitchEntry* FindSwitch(std::string_view argument) {
  const std::string_view word = SwitchWord(argument);
  // A linear scan with case ignored, on the whole name part, so a prefix such as "/sql" matches
  // nothing.
  for (const TSwitchEntry& entry : SwitchTable())
    if (AsciiEqualNoCase(word, entry.Name)) return &entry;
  return nullptr;
}

std::string NearestSwitchName(std::string_view argument) {
  // A switch written as other programs write theirs ("--top", "-p",
  // "--exclude=x"): the same written with "/" and ":".
  if (argument.size() >= 2 && argument[0] == '-') {
    const size_t name = argument.find_first_not_of('-');
    if (name != std::string_view::npos && name <= 2) {
      std::string written = "/" + std::string(argument.substr(name));
      const size_t equals = written.find('=');
      // An "=" becomes ":" only when it comes before every separator. "--exclude=x" becomes
      // "/exclude:x", while an "=" inside a value after ":" stays.
      if (equals != std::string::npos && equals < written.find_first_of(":;{}")) written[equals] = ':';
      // The rewrite is returned whole, value and all, when its name part is a known switch.
      if (FindSwitch(written)) return written;
    }
  }
  const std::string_view word = SwitchWord(argument);
  // Two characters are near to too many names to say which was meant.
  if (word.size() < 3 || (word[0] != '/' && word[0] != '-')) return "";
  std::string best;
  // Starting at 3, above every allowed distance, means a name is taken only when it is within its
  // own limit.
  size_t best_distance = 3;
  for (const TSwitchEntry& entry : SwitchTable()) {
    // Example: "/htmlreport" starts with both /htm and /html, so both are at distance 1 and within
    // their limits, and the tie goes to the longer, /html. "/sqllite" is one deletion from
    // /sqlite, within that name's limit of 2.
    const std::string_view name = entry.Name;
    // A known name with something added ("/sqlitex", "/htmlreport").
    size_t distance = name.size() >= 4 && word.size() > name.size() &&
                              AsciiEqualNoCase(word.substr(0, name.size()), name)
                          ? 1
                          : EditDistance(word, name);
    // Short names are near to too much: one slip only.
    const size_t most = name.size() <= 4 ? 1 : 2;
    // Of two as near, the longer: "/htmlreport" meant /html more than /htm.
    if (distance <= most && (distance < best_distance || (distance == best_distance && name.size() > best.size()))) {
      best = entry.Name;
      best_distance = distance;
    }
  }
  // Empty when no name came within its limit.
  return best;
}

std::string SwitchArgumentProblem(const TSwitchEntry& entry, const std::string& argument) {
  // rest is what follows the name part, separator included: "/top:5" gives ":5".
  const std::string_view rest = std::string_view(argument).substr(SwitchWord(argument).size());
  const std::string name = entry.Name;
  switch (entry.Form) {
    case TSwitchForm::Bare:
      // Any trailing text, even a lone ":", makes a bare switch wrong.
      if (!rest.empty()) return Quoted(argument) + ": " + name + " takes no value";
      break;
    case TSwitchForm::Report: {
      std::string_view tail = rest;
      // A leading "{options}" block is skipped as a unit, and its content is not checked here.
      if (!tail.empty() && tail[0] == '{') {
        const size_t close = tail.find('}');
        // Example: "/csv{0" has no "}" and is refused here.
        if (close == std::string_view::npos) return Quoted(argument) + ": the options have no closing \"}\"";
        // After the block only ";filename" may follow. "/csv{0};r.csv" passes, "/csv:r.csv" is
        // refused, and a stray "}" right after a block, as in "/csv{0}}x", is refused too.
        tail.remove_prefix(close + 1);
      }
      // Braces written backwards ("/csv}0{;f") are taken as no options, as
      // the report step reads them; a name after ":" would be lost.
      if (!tail.empty() && tail[0] != ';' && (tail[0] != '}' || tail.size() < rest.size()))
        return Quoted(argument) + ": give " + name + entry.Syntax + " (the file name after \";\")";
      break;
    }
    case TSwitchForm::CountReport:
      // A false result from SwitchCount refuses the argument with the :N wording.
      if (!SwitchCount(argument, name, 1))
        return Quoted(argument) + ": give " + name + ", or " + name + ":N with N a whole number from 1";
      break;
    case TSwitchForm::Value:
      // Fewer than two characters after the name means no value: "/warn" and "/warn:" are refused,
      // while "/warn:x" goes on to the entry's check.
      if (rest.size() < 2) return Quoted(argument) + ": give " + name + entry.Syntax;
      break;
    case TSwitchForm::OptionalValue:
      // An optional value is judged by the entry's check alone.
      break;
  }
  // The check runs only after the form has passed, so each Value check sees at least two
  // characters after the name.
  return entry.Check ? entry.Check(argument) : "";
}
