#pragma once
// The operating-system services the program uses, in the program's own terms.
// Only platform/ includes OS headers; the Linux implementation lives in
// platform/posix/, the Windows one in platform/win32/. Text crosses these
// declarations as UTF-8 whatever the system uses inside.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "util/date_time.h"

namespace platform {

// The path delimiter; folder paths end in it.
#ifdef _WIN32
constexpr char kPathDelim = '\\';
#else
constexpr char kPathDelim = '/';
#endif
inline std::string PathDelimStr() { return std::string(1, kPathDelim); }

// What the start-up notice of the log calls the build. On Windows, where a
// program comes as a 32-bit and a 64-bit build, the build's own; the Linux
// build keeps the notice its logs have always begun with.
#ifdef _WIN32
constexpr const char* kBuildWordSize = sizeof(void*) == 8 ? "64-bit" : "32-bit";
#else
constexpr const char* kBuildWordSize = "32-bit";
#endif

// --- program, user and environment ---
// At start-up: standard streams that are closed are opened on the null
// device, so no file opened later takes their place and receives console
// output; a file-size limit makes writes fail (and be reported) instead of
// ending the process.
void PrepareProcess();
// From now on a request to end the process (SIGTERM, SIGINT, SIGHUP; on
// Windows a console close or break) calls `handler` with the request's
// name on a thread of its own instead of ending the process; the handler
// ends it. Called before any other thread is started.
void OnTerminationRequest(void (*handler)(const char* request));
std::string ProgramFolder();   // folder of the running executable, with delimiter
// The folder that holds the installation data (data/, help/), with delimiter:
// the program's folder, or for a program installed as PREFIX/bin/tarvelo
// without data beside it, PREFIX/share/tarvelo/.
std::string InstallationFolder();
std::string ProfileFolder();   // $HOME (else the password entry), no delimiter
// Where a program keeps the user's logs and other state, no delimiter:
// $XDG_STATE_HOME, else ~/.local/state; on Windows the local application
// data folder. Empty when unknown.
std::string UserStateFolder();
std::string GetEnvVar(const std::string& name);  // unset and empty both give ""
std::string ComputerName();    // empty when unknown
// The host name with its domain where the system knows one
// ("web01.dc1.example"); empty when unknown.
std::string FullHostName();
std::string UserName();        // empty when unknown
// Owner name of a file (not following links); empty when it cannot be found.
// Looked up once per owner id.
std::string FileOwner(const std::string& path);
std::string OwnerNameOfId(uint32_t owner_id);

// --- files and folders ---
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// The files the program keeps (folder histories, the scan history, the
// history database, custom.ini) must be regular files: a named pipe or a
// device there would block the run or take its data. Empty when `path` is a
// regular file (through links) or nothing; else what it is instead, as
// "is a named pipe, not a regular file".
std::string NotRegularFile(const std::string& path);
// Creates the folder and its missing parents; false on failure.
bool CreateDirectories(const std::string& path);
// Why `folder` cannot be used, in the system's words ("No such file or
// directory", "Not a directory", "Permission denied"); empty when it is a
// folder that can be listed and entered, and with `write` also written in.
std::string FolderProblem(const std::string& folder, bool write);
// Absolute path with "." and ".." resolved: a ".." after a symbolic link
// goes up from where the link leads, as the system takes it; otherwise links
// are kept as given.
std::string ExpandFullPath(const std::string& path);
// The whole content of a file. Throws EInOutError naming the file and the
// system's reason when it cannot be opened or a read fails, at the start or
// part-way: a failed read is never taken for the end of the file.
std::string ReadWholeFile(const std::string& path);
// Creates an empty file only when nothing of that name exists yet, so two
// processes never both take one name.
enum class NewFileResult { Created, Exists, Failed };
NewFileResult CreateNewFile(const std::string& path);
// Writes `content` to a new file beside `path`, flushes it and renames it over
// `path`, so readers see either the old or the new file; on failure the new
// file is removed (platform/atomic_file.h). Throws EInOutError.
void WriteFileAtomically(const std::string& path, const std::string& content);
// Appends `content` with a single write, so concurrent appenders never
// interleave one record with another. When the write fails or is short the
// file is cut back to its size before it (a file the write created is
// removed), so no partial record stays. Throws EInOutError. Returns the
// file's size before the record: where the record begins.
int64_t AppendToFile(const std::string& path, const std::string& content);
// Gives a file a new name that nothing holds yet (never replacing a file);
// false with the system's cause in `error` when it cannot.
bool RenameFile(const std::string& from, const std::string& to, std::string& error);
// Opens a file as std::fopen does, for any name the file system holds.
std::FILE* OpenFile(const std::string& path, const char* mode);
// Reads the whole file into `content`; false when it cannot be opened or read.
inline bool ReadWholeFile(const std::string& path, std::string& content) {
  try {
    content = ReadWholeFile(path);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// --- drives ---
struct DriveFigures {
  int64_t TotalBytes = -1;
  int64_t FreeBytes = -1;       // available to the user
  int64_t AllocationUnit = 0;   // bytes per cluster; 0 on a remote file system
  int64_t BytesPerSector = 512;
  int64_t SectorsPerCluster = 0;
  int64_t FreeClusters = 0;
  int64_t TotalClusters = 0;
  bool Remote = false;
};
// False when the file system of the folder cannot be queried.
bool QueryDrive(const std::string& folder, DriveFigures& figures);

enum class DriveKind { Unknown, NoRoot, Removable, Fixed, Remote, CdRom, RamDisk };
DriveKind DriveKindOf(const std::string& folder);

struct VolumeInfo {
  std::string Label;
  std::string Serial;          // 8 hexadecimal digits
  std::string FileSystemName;  // upper case: EXT4, XFS, TMPFS, ...
  std::string Root;            // mount point, with delimiter
  // As the system's mount table names them (what node_exporter's labels
  // carry): the device or source mounted, and the file-system type.
  std::string Device;
  std::string FileSystemType;
};
bool QueryVolume(const std::string& folder, VolumeInfo& info);

// --- clock and locale ---
TDateTime Now();
// Local time of seconds since the epoch; false when it cannot be converted.
bool LocalTimeOf(int64_t unix_seconds, TDateTime& out);
char LocaleDecimalSeparator();
// Converts UTF-8 text to the character set of text files: on Linux the
// locale's (UTF-8 unless the locale names another set), on Windows the ANSI
// code page; "?" for what the set cannot hold.
std::string ToOutputCharset(const std::string& utf8);
// The same, for text that may say how a character it cannot hold is written:
// with `references` as a character reference "&#N;" (markup carries every
// character that way), else "?". `lost` counts the characters not held.
std::string ToOutputCharset(const std::string& utf8, bool references, size_t* lost);
// Text that is not valid UTF-8, read from a file an editor saved in the
// system's own set, as UTF-8: on Windows read in the ANSI code page (what
// Notepad saves as "ANSI"); on Linux the bytes are kept as they are, since
// names there are bytes and a path so written names the folder of those
// bytes.
std::string FromSystemCharset(const std::string& bytes);
// How the system compares names: on Windows without regard to case, and
// with "/" taken for "\\" in a path; on Linux byte for byte.
#ifdef _WIN32
constexpr bool kNamesIgnoreCase = true;
constexpr char kOtherPathDelim = '/';
#else
constexpr bool kNamesIgnoreCase = false;
constexpr char kOtherPathDelim = 0;  // none
#endif
// `utf8` in upper case as the system's name comparison takes it (Windows:
// the invariant upper case of each UTF-16 unit; elsewhere ASCII letters
// only), so that two names the system takes as one come out equal.
std::string NameUpperCase(const std::string& utf8);
// The character set of text files as a sentence names it: "the ANSI code
// page" on Windows, "the character set ISO-8859-1" on Linux.
std::string OutputCharsetDescription();
// The name of that character set as a web page declares it ("utf-8",
// "windows-1252", "ISO-8859-1", ...).
std::string OutputCharsetName();

// --- terminal ---
// Columns of the terminal standard error writes to; 0 when it is no terminal.
int StandardErrorColumns();

// --- shell ---
// Opens a file with its associated program, detached; failures are silent.
void OpenWithAssociatedProgram(const std::string& path);
bool HasDesktopSession();  // a display the user sees, and a way to open files on it

// --- console ---
// Writes UTF-8 text to standard output (or standard error), shown in the
// console's own character set or written as text when redirected. False when
// the write fails.
bool WriteStandardOutput(const std::string& utf8);
bool WriteStandardError(const std::string& utf8);

}  // namespace platform
