// The statements built from names, on any bytes: a table name quoted and a
// value bound to its "?" mark. The value never enters the SQL text; the marks
// PostgreSQL numbers are exactly the values, whatever quotes and marks the
// table name holds; and an SQLite database given the statement creates the
// table of that name and reads the value back as it went in. A scan
// identifier becomes a literal of hexadecimal digits or is refused.
#include <string>

#include "fuzz/fuzz_input.h"
#include "history/catalogue.h"
#include "history/sqlite_connection.h"
#include "history/table_sql.h"
#include "util/errors.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = FuzzText(data, size);
  // The first line names the table (paths hold no NUL), the rest is the value.
  const size_t cut = bytes.find('\n');
  std::string name = bytes.substr(0, cut);
  std::erase(name, '\0');
  const std::string value = cut == std::string::npos ? "" : bytes.substr(cut + 1);
  if (name.empty()) name = "t";

  const TSql insert = "INSERT INTO " + QuoteTableName(name) + " (Folder, Note) VALUES (" + SqlValue(value) +
                      ", '?')";
  const TSql select = "SELECT Folder, COUNT(*) FROM " + QuoteTableName(name) + " WHERE Folder = " +
                      SqlValue(value) + " AND Note = '?' GROUP BY Folder";
  for (const TSql* sql : {&insert, &select}) {
    int marks = 0;
    NumberedMarks(sql->Text, marks);
    if (marks != 1 || sql->Values.size() != 1 || sql->Values[0] != ValidUtf8(value)) __builtin_trap();
  }

  TSqliteConnection db(":memory:");
  db.Execute(CreateTableSql(name, {{"Folder", "VARCHAR (255)", "TEXT"}, {"Note", "VARCHAR (8)", "TEXT"}},
                            TBackEnd::Sqlite));
  if (db.FindTable(ValidUtf8(name)) != ValidUtf8(name)) __builtin_trap();
  if (db.ExecuteCounted(insert) != 1) __builtin_trap();
  auto rows = db.Query(select);
  if (!rows->Next() || rows->Text(0) != ValidUtf8(value) || rows->Int(1) != 1 || rows->Next()) __builtin_trap();

  try {
    const std::string id = ScanIdLiteral(value);
    if (id.size() < 3 || id.front() != '\'' || id.back() != '\'') __builtin_trap();
    for (size_t i = 1; i + 1 < id.size(); ++i)
      if (!((id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f'))) __builtin_trap();
  } catch (const EDatabaseError&) {
  }
  return 0;
}
