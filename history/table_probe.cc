/*
 * The probe runs a SELECT whose WHERE 1 = 0 can read no row, and any database error counts as
 * "absent".
 */
#include "history/table_probe.h"

#include "history/database_connection.h"
#include "history/table_sql.h"
#include "util/errors.h"

bool HasColumns(TDbConnection& db, const std::string& table, const std::string& columns) {
  try {
    auto rows = db.Query("SELECT " + columns + " FROM " + QuoteTableName(table) + " WHERE 1 = 0");
    rows->Next();
    return true;
  } catch (const EDatabaseError&) {
    return false;
  }
}
