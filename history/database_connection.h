#pragma once
// What both database writers need of a database: statements run once, and
// prepared statements run once per row with bound values, so no value is ever
// spliced into SQL text. The history database (SQLite) and ODBC data sources
// implement it.
#include <charconv>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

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
  // Runs one statement without a result set; EDatabaseError on failure.
  virtual void Execute(const std::string& sql) = 0;
  // Runs an UPDATE or DELETE and gives the number of rows it changed; -1
  // where the back end cannot say.
  virtual int64_t ExecuteCounted(const std::string& sql) {
    Execute(sql);
    return -1;
  }
  virtual std::unique_ptr<TDbStatement> Prepare(const std::string& sql) = 0;
  // Runs a query; EDatabaseError on failure.
  virtual std::unique_ptr<TDbRows> Query(const std::string& sql) = 0;
  // Runs `body` as one unit: what it wrote stays whole, or is undone when it
  // throws (the exception goes on). Inside an open transaction of the
  // history database it nests; through ODBC it is a transaction of its own.
  virtual void RunInTransaction(const std::function<void()>& body) = 0;
};
