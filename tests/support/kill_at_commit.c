/* Preloaded into a run (LD_PRELOAD), it kills the run with SIGKILL at the
   commit of the transaction that stores a scan (the one that adds the scan's
   catalogue row), as a power cut or an out-of-memory kill would:
   KILL_AT_COMMIT=during  when SQLite removes the rollback journal, the
                          moment the commit takes effect: the database file
                          holds the new pages, the journal undoes them;
   KILL_AT_COMMIT=after   once the commit has returned. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef struct sqlite3 sqlite3;
typedef struct sqlite3_stmt sqlite3_stmt;

static int scan_row_seen; /* the scan's catalogue row went in */
static int committing;

static int mode_is(const char* mode) {
  const char* m = getenv("KILL_AT_COMMIT");
  return m && strcmp(m, mode) == 0;
}

int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** stmt, const char** tail) {
  static int (*real)(sqlite3*, const char*, int, sqlite3_stmt**, const char**);
  if (!real) real = (int (*)(sqlite3*, const char*, int, sqlite3_stmt**, const char**))dlsym(RTLD_NEXT, "sqlite3_prepare_v2");
  if (strstr(sql, "INSERT INTO \"TarveloScans\"")) scan_row_seen = 1;
  return real(db, sql, bytes, stmt, tail);
}

int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* arg,
                 char** error) {
  static int (*real)(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**);
  if (!real) real = (int (*)(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**))dlsym(RTLD_NEXT, "sqlite3_exec");
  const int commit = scan_row_seen && strcmp(sql, "COMMIT") == 0;
  committing = commit;
  const int rc = real(db, sql, callback, arg, error);
  committing = 0;
  if (commit && mode_is("after")) raise(SIGKILL);
  return rc;
}

int unlink(const char* path) {
  static int (*real)(const char*);
  if (!real) real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
  const size_t n = strlen(path);
  if (committing && mode_is("during") && n > 8 && strcmp(path + n - 8, "-journal") == 0) raise(SIGKILL);
  return real(path);
}
