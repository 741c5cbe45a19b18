// Built only where the client library's header is (not the Windows build).
#ifdef TARVELO_HAVE_LIBPQ

#include "history/libpq_library.h"

#include <memory>
#include <string>

#include "platform/shared_library.h"
#include "util/errors.h"

namespace {

constexpr const char* kLibPqFile = "libpq.so.5";

template <class F>
void Take(const platform::SharedLibrary& library, const char* name, F& function, std::string& missing) {
  function = reinterpret_cast<F>(library.Symbol(name));
  if (!function && missing.empty()) missing = name;
}

struct TLoaded {
  TLibPq Functions{};
  std::string Error;  // empty when every function was found
};

TLoaded Load() {
  TLoaded loaded;
  std::string error;
  // Held until the end: the functions taken from it stay in use.
  static std::unique_ptr<platform::SharedLibrary> library;
  library = platform::OpenSharedLibrary(kLibPqFile, error);
  if (!library) {
    loaded.Error = "the PostgreSQL client library could not be opened: " + error;
    return loaded;
  }
  TLibPq& f = loaded.Functions;
  std::string missing;
  Take(*library, "PQclear", f.PQclear, missing);
  Take(*library, "PQcmdStatus", f.PQcmdStatus, missing);
  Take(*library, "PQcmdTuples", f.PQcmdTuples, missing);
  Take(*library, "PQconnectdb", f.PQconnectdb, missing);
  Take(*library, "PQerrorMessage", f.PQerrorMessage, missing);
  Take(*library, "PQexec", f.PQexec, missing);
  Take(*library, "PQexecParams", f.PQexecParams, missing);
  Take(*library, "PQfinish", f.PQfinish, missing);
  Take(*library, "PQgetResult", f.PQgetResult, missing);
  Take(*library, "PQgetisnull", f.PQgetisnull, missing);
  Take(*library, "PQgetlength", f.PQgetlength, missing);
  Take(*library, "PQgetvalue", f.PQgetvalue, missing);
  Take(*library, "PQnfields", f.PQnfields, missing);
  Take(*library, "PQntuples", f.PQntuples, missing);
  Take(*library, "PQputCopyData", f.PQputCopyData, missing);
  Take(*library, "PQputCopyEnd", f.PQputCopyEnd, missing);
  Take(*library, "PQresultErrorField", f.PQresultErrorField, missing);
  Take(*library, "PQresultStatus", f.PQresultStatus, missing);
  Take(*library, "PQsetClientEncoding", f.PQsetClientEncoding, missing);
  Take(*library, "PQsetNoticeProcessor", f.PQsetNoticeProcessor, missing);
  Take(*library, "PQstatus", f.PQstatus, missing);
  if (!missing.empty())
    loaded.Error = std::string("the PostgreSQL client library ") + kLibPqFile + " has no function " + missing;
  return loaded;
}

}  // namespace

const TLibPq& LibPq() {
  static const TLoaded loaded = Load();
  if (!loaded.Error.empty()) throw EDatabaseError(loaded.Error);
  return loaded.Functions;
}

#endif  // TARVELO_HAVE_LIBPQ
