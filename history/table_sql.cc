/*
 * Builds SQL text: table names pass through QuoteTableName, and values are left as "?" marks bound
 * later.
 */
#include "history/table_sql.h"

#include "util/text.h"

std::string QuoteTableName(const std::string& name) {
  return "\"" + ReplaceAll(ValidUtf8(name), "\"", "\"\"") + "\"";
}

std::string NumberedMarks(const std::string& sql, int& count) {
  std::string out;
  char quote = 0;
  count = 0;
  // Inside a quote begun by ' or ", only the same character ends it, so marks in literals stay; a
  // doubled quote closes and reopens it, which leaves the state right. For example, "SELECT '?',
  // ?" becomes "SELECT '?', $1" with count 1.
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?') {
      out += "$" + std::to_string(++count);
      continue;
    }
    out += c;
  }
  return out;
}

TSql SqlValue(const std::string& text) {
  TSql value("?");
  value.Values.push_back(ValidUtf8(text));
  return value;
}

std::string CreateTableSql(const std::string& table, const std::vector<TColumn>& columns,
                           TBackEnd back_end) {
  std::string sql = "CREATE TABLE " + QuoteTableName(table) + " (";
  bool first = true;
  for (const TColumn& c : columns) {
    const char* type = back_end == TBackEnd::Odbc ? c.OdbcType : c.SqliteType;
    // A column with no type for this back end is left out of the table.
    if (!type) continue;
    if (!first) sql += ", ";
    first = false;
    if (back_end == TBackEnd::Sqlite)
      sql += "[" + std::string(c.Name) + "] " + type;
    else
      sql += std::string(c.Name) + " " + type;
  }
  return sql + ")";
}

std::string InsertSql(const std::string& table, const std::vector<TColumn>& columns) {
  std::string names, marks;
  for (const TColumn& c : columns) {
    // Only the columns typed for both back ends are named, so the marks match the binding order of
    // the shared columns.
    if (!c.OdbcType || !c.SqliteType) continue;
    if (!names.empty()) {
      names += ", ";
      marks += ", ";
    }
    names += c.Name;
    marks += "?";
  }
  return "INSERT INTO " + QuoteTableName(table) + " (" + names + ") VALUES (" + marks + ")";
}
