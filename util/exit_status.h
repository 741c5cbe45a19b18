#pragma once
// The process exit code of the run, and its errors on standard error.
//
// Exit code: 0 when everything asked was done, 1 when something failed or
// was left undone, 2 when the run could not start as asked (nothing was
// scanned). Failures are noted where they happen; the run goes on and the
// worst code noted is returned at the end.
//
// Standard error: every error of the run is one line starting "tarvelo: "
// that names the object (file, folder, table, data source, switch) and the
// cause in the system's or driver's own words. It is written whether or not
// /o silences the status lines. Many errors of one kind (folders not read)
// become one line at the end with the count and the first few objects; the
// log names every one. The walk, the writers and the database code report
// here and never end the process themselves.
#include <functional>
#include <string>

enum ExitCode {
  kExitOk = 0,
  kExitFailed = 1,
  kExitInstallation = 2,
  // The same status for any run that could not start as asked (a refused
  // command line, a configuration that cannot be read).
  kExitNotStarted = 2,
};

void NoteRunFailed();
void NoteExitCode(int code);
int RunExitCode();

// Where standard-error lines go (each line ends in "\n"); the driver points it
// at the platform's standard error, tests may catch the lines. By default
// they go to the C library's stderr.
void SetErrorOutput(std::function<void(const std::string& line)> write);

// An error: "tarvelo: <message>" on standard error at once, the message in
// the log at Error, and the run's status at least `code`.
void ReportError(const std::string& message, int code = kExitFailed);
// Something that changes what the figures mean without failing the run
// (names a report could not show): standard error and the log, status as is.
void ReportWarning(const std::string& message);

// One of many errors of a kind, e.g. kind {"folder could not be read",
// "folders could not be read"}, cause "Permission denied", object the path.
// Logged at Error at once; counted per kind and cause; the status becomes at
// least `code`. FlushGroupedErrors writes one line per kind and cause:
// "tarvelo: 3 folders could not be read (Permission denied): /a, /b, /c".
struct ErrorKind {
  const char* Singular;
  const char* Plural;
};
void ReportGroupedError(const ErrorKind& kind, const std::string& cause, const std::string& object,
                        int code = kExitFailed);
// Writes the grouped lines and forgets them; called once the scan is over
// (and again at the end of the run for any that came later).
void FlushGroupedErrors();
// How many grouped errors of `kind` were reported so far (every cause).
long long GroupedErrorCount(const ErrorKind& kind);

// How many failures were noted outside grouped errors (a report, the
// database step, the history): grouped errors are the many small losses of a
// scan (folders not read) that its figures name themselves.
long long FailuresNoted();
// The first message ReportError was given; empty when none.
std::string FirstErrorMessage();

// Monitoring-plugin mode (/check): the process status follows the plugin
// convention (0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN) instead of the table
// above. `answer` is asked once, when the run ends by either road (the end
// of the run sequence or ExitProgram), with the ordinary status; it writes
// the plugin's line and returns the state.
void SetPluginAnswer(std::function<int(int ordinary_code)> answer);
// Something the run does on its way out by either road, before the status
// is taken (a metrics file rewritten to say the run failed); done once.
void SetRunEndAction(std::function<void()> action);
// The status the process ends with: RunExitCode(), or in plugin mode the
// plugin's answer.
int ProcessExitCode();

// Forgets the status and every pending line (for tests).
void ResetRunStatus();
