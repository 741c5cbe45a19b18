#pragma once
// What both database writers need of a database: statements run once, and
// prepared statements run once per row with bound values, so no value is ever
// spliced into SQL text. The history database (SQLite) and ODBC data sources
// implement it.
#include <charconv>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An SQL text with a "?" mark for each value, and the values in the order of
// their marks. Values (names of folders, computers, tables) go to the store
// bound, never spliced into the text: how a literal escapes differs between
// servers and their settings (a backslash in PostgreSQL with
// standard_conforming_strings off, in MySQL by default). Built by joining
// pieces: "Folder = " + SqlValue(folder) + " AND ScanDate = " + number.
struct TSql {
  std::string Text;
  std::vector<std::string> Values;  // UTF-8
  TSql() = default;
  TSql(std::string text) : Text(std::move(text)) {}  // NOLINT: plain SQL is an TSql without values
  TSql(const char* text) : Text(text) {}             // NOLINT
  TSql& operator+=(const TSql& other) {
    Text += other.Text;
    Values.insert(Values.end(), other.Values.begin(), other.Values.end());
    return *this;
  }
};
inline TSql operator+(TSql left, const TSql& right) { return left += right; }

class TDbStatement {
 public:
  virtual ~TDbStatement() = default;
  // Parameters are numbered from 1 in the order of the "?" marks. Text must
  // be valid UTF-8; it is copied, so the caller's buffer may change afterwards.
  virtual void BindText(int index, std::string_view utf8) = 0;
  // As BindText, for text that stays in place and unchanged until the row
  // has run: a back end may then refer to it instead of copying it.
  virtual void BindTextInPlace(int index, std::string_view utf8) { BindText(index, utf8); }
  virtual void BindInt(int index, int32_t value) = 0;
  virtual void BindBigInt(int index, int64_t value) = 0;
  // Runs the statement with the values bound; they stay bound for the next row.
  // Raises EDatabaseError with the database's message.
  virtual void Execute() = 0;
};

// The rows of a query, read forward once.
class TDbRows {
 public:
  virtual ~TDbRows() = default;
  // Moves to the next row; false after the last. EDatabaseError on failure.
  virtual bool Next() = 0;
  // Values of the current row, columns counted from 0; NULL reads as empty
  // text or 0. Text is UTF-8 and stays valid until the next call of Next().
  virtual std::string_view Text(int column) = 0;
  virtual int64_t Int(int column) = 0;
  // A floating-point value, as exact as the store keeps it.
  virtual double Real(int column) {
    const std::string_view text = Text(column);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
  }
};

class TDbConnection {
 public:
  virtual ~TDbConnection() = default;
  // Runs one statement without a result set, its values bound; EDatabaseError
  // on failure.
  virtual void Execute(const TSql& sql) = 0;
  // Runs an UPDATE or DELETE and gives the number of rows it changed; -1
  // where the back end cannot say.
  virtual int64_t ExecuteCounted(const TSql& sql) {
    Execute(sql);
    return -1;
  }
  virtual std::unique_ptr<TDbStatement> Prepare(const std::string& sql) = 0;
  // Runs a query, its values bound; EDatabaseError on failure.
  virtual std::unique_ptr<TDbRows> Query(const TSql& sql) = 0;
  // Runs `body` as one unit: what it wrote stays whole, or is undone when it
  // throws (the exception goes on). Inside an open transaction of the
  // history database it nests; through ODBC it is a transaction of its own.
  virtual void RunInTransaction(const std::function<void()>& body) = 0;
};

// A central store that scans go to, shared by many computers: an ODBC data
// source, or a PostgreSQL server reached through its own client library.
// The writers and the spool use it without knowing which.
class TServerConnection : public TDbConnection {
 public:
  virtual void Close() = 0;
  virtual bool Connected() const = 0;
  // The user table whose name equals `table_name` with ASCII letters compared
  // without regard to case, spelt as the store spells it; nothing when there
  // is none.
  virtual std::optional<std::string> FindTable(const std::string& table_name) = 0;
  // The names of every user table, spelt as the store spells them.
  virtual std::vector<std::string> Tables() = 0;
  // The longest table name the store takes, in bytes; 0 when it names no limit.
  virtual size_t MaxTableNameLength() = 0;
  // The product name of the store's database ("PostgreSQL", ...); empty
  // when it does not say.
  virtual std::string DbmsName() = 0;
  // True when a row refused inside RunInTransaction is undone alone, so the
  // other rows and the transaction go on: a whole scan can then be stored in
  // one transaction with the refused rows left out.
  virtual bool UndoesRefusedRows() const { return false; }

  // Inserts rows 0 .. rows-1 with the INSERT statement `sql` (one "?" per
  // column); `bind_row(statement, i)` binds the values of row i and may be
  // called again for a row. A row the store refuses is passed to
  // `row_failed` with the store's message and left out; every other row is
  // stored. `batch_done(rows_done)` reports progress. Returns the number of
  // rows left out. Inside RunInTransaction the rows stay in that
  // transaction; where the store cannot undo a refused row alone
  // (UndoesRefusedRows false) a refusal raises EDatabaseError instead.
  virtual size_t InsertRows(const std::string& sql, size_t rows,
                            const std::function<void(TDbStatement&, size_t)>& bind_row,
                            const std::function<void(size_t, const std::string&)>& row_failed,
                            const std::function<void(size_t)>& batch_done) = 0;
  // Rows per batch; 1 sends one row at a time (for tests and measurements).
  virtual void SetBatchRows(size_t rows) = 0;
};

// A refused row's message carries the SQLSTATE of its first diagnostic in
// brackets ("[22001] value too long ...", after the failed call's name where
// the driver says which). Classes 22 (data exception: a value too long, out
// of range, not in the encoding) and 23 (integrity) refuse the row for its
// values, and every later attempt refuses it again; any other class (a full
// disk, a deadlock, a time-out) may pass, and the scan is worth sending
// again whole.
inline bool RefusedForItsValues(const std::string& message) {
  const size_t open = message.find('[');
  if (open == std::string::npos || message.size() < open + 7 || message[open + 6] != ']') return false;
  return message[open + 1] == '2' && (message[open + 2] == '2' || message[open + 2] == '3');
}
