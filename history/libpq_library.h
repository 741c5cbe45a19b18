#pragma once
// PostgreSQL's client library, opened on the first connection to a server
// instead of being linked to the program: with the TLS, Kerberos and LDAP
// libraries it brings, it took 6 MB of memory in every run, also in the
// scans that never reach PostgreSQL.
#include <libpq-fe.h>

// The functions the program calls, each a member of TLibPq by its own name.
#define TARVELO_LIBPQ_FUNCTIONS(X)                                                                      \
  X(PQclear) X(PQcmdStatus) X(PQcmdTuples) X(PQconnectdb) X(PQerrorMessage) X(PQexec) X(PQexecParams) \
  X(PQfinish) X(PQgetResult) X(PQgetisnull) X(PQgetlength) X(PQgetvalue) X(PQnfields) X(PQntuples)    \
  X(PQputCopyData) X(PQputCopyEnd) X(PQresultErrorField) X(PQresultStatus) X(PQsetClientEncoding)    \
  X(PQsetNoticeProcessor) X(PQstatus)

struct TLibPq {
#define TARVELO_LIBPQ_MEMBER(name) decltype(&::name) name;
  TARVELO_LIBPQ_FUNCTIONS(TARVELO_LIBPQ_MEMBER)
#undef TARVELO_LIBPQ_MEMBER
};

// The library's functions, opened on the first call. EDatabaseError naming
// the library and the cause when it cannot be opened or lacks a function.
const TLibPq& LibPq();
