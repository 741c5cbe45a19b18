#include "history/odbc_connection.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/odbc_api.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/text.h"

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager must use UTF-16 SQLWCHAR");

namespace {

bool Succeeded(SQLRETURN rc) {
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA;
}

SQLWCHAR* Wide(std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

// The diagnostic records of a handle, joined: "[state] message; ...".
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string text;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR state[8] = {};
    SQLCHAR message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRec(type, handle, record, state, &native, message,
                                 sizeof message, &length);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    if (!text.empty()) text += "; ";
    text += "[" + std::string(reinterpret_cast<char*>(state)) + "] " +
            std::string(reinterpret_cast<char*>(message));
  }
  return text.empty() ? std::string("unknown ODBC error") : ValidUtf8(text);
}

[[noreturn]] void Fail(const std::string& what, SQLSMALLINT type, SQLHANDLE handle) {
  throw EDatabaseError(what + ": " + Diagnostics(type, handle));
}

// The data source refused rows for their values; other rows may go in.
// Failures of the statement itself (no such table or column, no access, a
// lost connection) are plain EDatabaseError: no row could go in.
class ERowsRefused : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

[[noreturn]] void FailRows(const std::string& what, SQLHSTMT stmt) {
  SQLCHAR state[8] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, nullptr, 0, &length);
  const std::string cls(reinterpret_cast<char*>(state), 2);
  if (cls == "42" || cls == "08" || cls == "IM" || cls == "28" || cls == "3D" || cls == "3F")
    Fail(what, SQL_HANDLE_STMT, stmt);
  throw ERowsRefused(what + ": " + Diagnostics(SQL_HANDLE_STMT, stmt));
}

class TStatementHandle {
 public:
  explicit TStatementHandle(SQLHDBC dbc) {
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &FStmt)))
      Fail("cannot allocate a statement", SQL_HANDLE_DBC, dbc);
  }
  ~TStatementHandle() { SQLFreeHandle(SQL_HANDLE_STMT, FStmt); }
  TStatementHandle(const TStatementHandle&) = delete;
  TStatementHandle& operator=(const TStatementHandle&) = delete;
  SQLHSTMT get() const { return FStmt; }

 private:
  SQLHSTMT FStmt = SQL_NULL_HSTMT;
};

// Most parameters one statement carries: data sources have limits of their
// own (libpq, under psqlODBC, refuses the server's description of a
// statement of more than about 7,500 parameters and loses the connection;
// fewer, longer statements cost fewer round trips). SQL Server
// refuses a statement of more than 2,100, with an error that names no row,
// so it gets statements under that.
constexpr size_t kMaxStatementParameters = 6400;
constexpr size_t kMaxSqlServerParameters = 2000;

// An INSERT statement of one row ("... VALUES (?, ...)") made to insert
// `rows` rows at once: the value list repeated. Arrays of parameters
// (SQL_ATTR_PARAMSET_SIZE) are no faster: psqlODBC sends each row of an
// array as a statement of its own with the values written into its text,
// which costs the server several times what one prepared statement does.
std::string InsertOfRows(const std::string& sql, size_t rows) {
  const size_t at = sql.rfind(" VALUES (");
  if (at == std::string::npos) return sql;
  const std::string values = sql.substr(at + 8);
  std::string out = sql;
  out.reserve(sql.size() + (values.size() + 2) * rows);
  for (size_t i = 1; i < rows; ++i) out += ", " + values;
  return out;
}

// The values of up to `capacity` rows for one INSERT statement, kept column
// by column. Bind calls fill the current row; Execute runs the statement for
// it alone, and Run sends kept rows in multi-row INSERT statements of up to
// `group` rows each. Each row count has its statement, prepared once, with
// parameter buffers of its own bound once: a run copies the rows' values
// into them, and binds again only a text that outgrew its buffer. Binding
// thousands of parameters for every statement cost the client more than a
// sixth of its time.
class TOdbcStatement : public TDbStatement {
 public:
  TOdbcStatement(SQLHDBC dbc, std::string sql, size_t capacity,
                 size_t max_parameters = kMaxStatementParameters)
      : FDbc(dbc), FSql(std::move(sql)), FCapacity(std::max<size_t>(capacity, 1)),
        FMaxParameters(max_parameters) {
    Statement(1);  // a statement that cannot be prepared fails here
  }

  // Keeps the row bound and starts the next one.
  void NextRow() { ++FRow; }
  void ClearRows() { FRow = 0; }

  void BindText(int index, std::string_view utf8) override {
    At(index, Kind::Text).Texts[FRow].assign(utf8);
  }
  void BindInt(int index, int32_t value) override { At(index, Kind::Int).Ints[FRow] = value; }
  void BindBigInt(int index, int64_t value) override {
    At(index, Kind::BigInt).BigInts[FRow] = value;
  }
  void Execute() override { Run(FRow, 1); }

  // Sends the kept rows first .. first+count-1. ERowsRefused when the data
  // source refuses any of them; what was sent before is then undefined
  // until the caller commits or rolls back.
  void Run(size_t first, size_t count) {
    if (FGroup == 0) {
      // Rows per statement, once the number of columns is known.
      FGroup = std::clamp<size_t>(FMaxParameters / std::max<size_t>(FColumns.size(), 1), 1, FCapacity);
    }
    for (size_t done = 0; done < count;) {
      const size_t n = std::min(FGroup, count - done);
      TPrepared* statement = n == 1 ? &Statement(1) : MultiRowStatement(n);
      if (!statement) continue;  // FGroup fell back to 1
      const size_t columns = FColumns.size();
      // Sized once, so the bound buffers stay in place.
      if (statement->Values.size() != n * columns) statement->Values.assign(n * columns, Value());
      for (size_t r = 0; r < n; ++r)
        for (size_t c = 0; c < columns; ++c)
          SetValue(statement->Handle.get(), statement->Values[r * columns + c], r * columns + c + 1, c,
                   first + done + r);
      SQLRETURN rc = SQLExecute(statement->Handle.get());
      if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA)
        FailRows("statement failed", statement->Handle.get());
      done += n;
    }
  }

 private:
  enum class Kind { None, Text, Int, BigInt };
  // The kept values of one parameter, one per row.
  struct Column {
    Kind Type = Kind::None;
    std::vector<std::string> Texts;  // UTF-8
    std::vector<SQLINTEGER> Ints;
    std::vector<SQLBIGINT> BigInts;
  };
  // A parameter's buffer as its statement has it bound.
  struct Value {
    Kind Bound = Kind::None;
    SQLULEN BoundSize = 0;  // of a text: the units its buffer holds
    const void* BoundAt = nullptr;
    std::u16string Text;
    SQLLEN Length = 0;
    SQLINTEGER Int = 0;
    SQLBIGINT BigInt = 0;
  };
  struct TPrepared {
    explicit TPrepared(SQLHDBC dbc) : Handle(dbc) {}
    TStatementHandle Handle;
    std::vector<Value> Values;
  };

  TPrepared& Statement(size_t rows) {
    auto it = FStatements.find(rows);
    if (it != FStatements.end()) return *it->second;
    auto prepared = std::make_unique<TPrepared>(FDbc);
    std::u16string text = ToUtf16(InsertOfRows(FSql, rows));
    if (!Succeeded(SQLPrepareW(prepared->Handle.get(), Wide(text), static_cast<SQLINTEGER>(text.size()))))
      Fail("cannot prepare \"" + FSql + "\"", SQL_HANDLE_STMT, prepared->Handle.get());
    return *FStatements.emplace(rows, std::move(prepared)).first->second;
  }

  // A driver that cannot take a statement of many rows gets single rows.
  TPrepared* MultiRowStatement(size_t rows) {
    try {
      return &Statement(rows);
    } catch (const EDatabaseError&) {
      FGroup = 1;
      return nullptr;
    }
  }

  Column& At(int index, Kind type) {
    if (FColumns.size() < static_cast<size_t>(index)) FColumns.resize(index);
    Column& c = FColumns[index - 1];
    if (c.Type != type) {
      c = Column();
      c.Type = type;
      if (type == Kind::Text) c.Texts.resize(FCapacity);
      if (type == Kind::Int) c.Ints.resize(FCapacity);
      if (type == Kind::BigInt) c.BigInts.resize(FCapacity);
    }
    return c;
  }

  // Puts kept row `row` of `column` into parameter `number`'s buffer,
  // binding it where the buffer is new or has moved.
  void SetValue(SQLHSTMT stmt, Value& v, size_t number, size_t column, size_t row) {
    Column& c = FColumns[column];
    const auto parameter = static_cast<SQLUSMALLINT>(number);
    SQLRETURN rc = SQL_SUCCESS;
    switch (c.Type) {
      case Kind::None:
        throw EDatabaseError("parameter " + std::to_string(column + 1) + " has no value");
      case Kind::Text: {
        v.Text.clear();
        AppendUtf16(c.Texts[row], v.Text);
        v.Length = static_cast<SQLLEN>(v.Text.size() * sizeof(char16_t));
        if (v.Bound == Kind::Text && v.BoundAt == v.Text.data() && v.BoundSize >= v.Text.size()) break;
        // The column size is what the buffer holds, at least the text's own
        // length; 0 is not accepted by every driver.
        v.BoundSize = std::max<size_t>(v.Text.capacity(), 1);
        v.Text.reserve(v.BoundSize);
        rc = SQLBindParameter(stmt, parameter, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                              v.BoundSize, 0, Wide(v.Text),
                              static_cast<SQLLEN>(v.BoundSize * sizeof(char16_t)), &v.Length);
        break;
      }
      case Kind::Int:
        v.Int = c.Ints[row];
        if (v.Bound == Kind::Int) break;
        rc = SQLBindParameter(stmt, parameter, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                              &v.Int, 0, nullptr);
        break;
      case Kind::BigInt:
        v.BigInt = c.BigInts[row];
        if (v.Bound == Kind::BigInt) break;
        rc = SQLBindParameter(stmt, parameter, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                              &v.BigInt, 0, nullptr);
        break;
    }
    if (!Succeeded(rc)) {
      v.Bound = Kind::None;
      Fail("cannot bind parameter " + std::to_string(number), SQL_HANDLE_STMT, stmt);
    }
    v.Bound = c.Type;
    v.BoundAt = v.Text.data();
  }

  SQLHDBC FDbc;
  std::string FSql;
  size_t FCapacity;
  size_t FMaxParameters;
  size_t FGroup = 0;
  size_t FRow = 0;
  std::vector<Column> FColumns;
  std::map<size_t, std::unique_ptr<TPrepared>> FStatements;
};

// The values of a statement run once, bound as UTF-16 text to its marks;
// the buffers stay until the statement has run.
class TBoundValues {
 public:
  TBoundValues(SQLHSTMT stmt, const std::vector<std::string>& values) {
    FTexts.reserve(values.size());
    FLengths.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      std::u16string& text = FTexts.emplace_back(ToUtf16(values[i]));
      FLengths[i] = static_cast<SQLLEN>(text.size() * sizeof(char16_t));
      // The column size is at least 1: 0 is not accepted by every driver.
      const SQLULEN units = std::max<size_t>(text.size(), 1);
      text.reserve(units);
      if (!Succeeded(SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                                      SQL_WVARCHAR, units, 0, Wide(text),
                                      static_cast<SQLLEN>(units * sizeof(char16_t)), &FLengths[i])))
        Fail("cannot bind value " + std::to_string(i + 1), SQL_HANDLE_STMT, stmt);
    }
  }

 private:
  std::vector<std::u16string> FTexts;
  std::vector<SQLLEN> FLengths;
};

// Runs `sql` on `stmt` with its values bound.
SQLRETURN ExecuteWithValues(SQLHSTMT stmt, const TSql& sql) {
  const TBoundValues values(stmt, sql.Values);
  std::u16string text = ToUtf16(sql.Text);
  return SQLExecDirectW(stmt, Wide(text), static_cast<SQLINTEGER>(text.size()));
}

// Query rows through bound columns: every value is fetched as UTF-16 text
// into a buffer of its own, and numbers are read from that text.
class TOdbcRows : public TDbRows {
 public:
  TOdbcRows(SQLHDBC dbc, const TSql& sql) : FStmt(dbc) {
    if (!Succeeded(ExecuteWithValues(FStmt.get(), sql))) Fail("query failed", SQL_HANDLE_STMT, FStmt.get());
    SQLSMALLINT columns = 0;
    if (!Succeeded(SQLNumResultCols(FStmt.get(), &columns)))
      Fail("query failed", SQL_HANDLE_STMT, FStmt.get());
    FColumns.resize(columns);
    for (SQLSMALLINT c = 0; c < columns; ++c) {
      Column& col = FColumns[c];
      col.Buffer.resize(kUnits + 1);
      if (!Succeeded(SQLBindCol(FStmt.get(), static_cast<SQLUSMALLINT>(c + 1), SQL_C_WCHAR,
                                col.Buffer.data(),
                                static_cast<SQLLEN>(col.Buffer.size() * sizeof(char16_t)),
                                &col.Length)))
        Fail("cannot bind column " + std::to_string(c + 1), SQL_HANDLE_STMT, FStmt.get());
    }
  }

  bool Next() override {
    SQLRETURN rc = SQLFetch(FStmt.get());
    if (rc == SQL_NO_DATA) return false;
    if (!Succeeded(rc)) Fail("cannot read a row", SQL_HANDLE_STMT, FStmt.get());
    for (Column& col : FColumns) {
      col.Converted = false;
      if (col.Length != SQL_NULL_DATA &&
          static_cast<size_t>(col.Length) / sizeof(char16_t) > kUnits)
        throw EDatabaseError("a value of the query is longer than " + std::to_string(kUnits) +
                             " characters");
    }
    return true;
  }
  std::string_view Text(int column) override {
    Column& col = At(column);
    if (!col.Converted) {
      col.Text = col.Length == SQL_NULL_DATA || col.Length <= 0
                     ? std::string()
                     : FromUtf16(std::u16string_view(
                           col.Buffer.data(), static_cast<size_t>(col.Length) / sizeof(char16_t)));
      col.Converted = true;
    }
    return col.Text;
  }
  int64_t Int(int column) override {
    Column& col = At(column);
    if (col.Length == SQL_NULL_DATA || col.Length <= 0) return 0;
    const size_t units = static_cast<size_t>(col.Length) / sizeof(char16_t);
    int64_t value = 0;
    bool negative = false;
    for (size_t i = 0; i < units; ++i) {
      char16_t c = col.Buffer[i];
      if (c == u'-' && i == 0) negative = true;
      else if (c >= u'0' && c <= u'9') value = value * 10 + (c - u'0');
      else break;  // a decimal point or blank ends the integer part
    }
    return negative ? -value : value;
  }

 private:
  static constexpr size_t kUnits = 8192;
  struct Column {
    std::vector<char16_t> Buffer;
    SQLLEN Length = 0;
    std::string Text;
    bool Converted = false;
  };
  Column& At(int column) {
    if (column < 0 || static_cast<size_t>(column) >= FColumns.size())
      throw EDatabaseError("the query has no column " + std::to_string(column + 1));
    return FColumns[column];
  }
  TStatementHandle FStmt;
  std::vector<Column> FColumns;
};

void UpperAscii(std::u16string& text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
}

}  // namespace

// Rows per committed batch: large enough that the commits of a server that
// syncs every commit to disk cost little (at 2,000 rows a durable PostgreSQL
// spent a quarter of the export in its commits), small enough to keep the
// buffers (about 4 MB) and a refused batch's search short.
constexpr size_t kBatchRows = 10000;

TOdbcConnection::TOdbcConnection() : FBatchRows(kBatchRows) {
  SQLHENV env = SQL_NULL_HENV;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    throw EDatabaseError("cannot allocate the ODBC environment");
  FEnv = env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
}

TOdbcConnection::~TOdbcConnection() {
  Close();
  if (FEnv) SQLFreeHandle(SQL_HANDLE_ENV, FEnv);
}

void TOdbcConnection::Connect(const std::string& connection_string) {
  Close();
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, FEnv, &dbc)))
    Fail("cannot allocate a connection", SQL_HANDLE_ENV, FEnv);
  FDbc = dbc;
  std::u16string text = ToUtf16(connection_string);
  std::u16string completed(2048, u'\0');
  SQLSMALLINT completed_length = 0;
  SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, Wide(text), static_cast<SQLSMALLINT>(text.size()),
                                   Wide(completed), static_cast<SQLSMALLINT>(completed.size() - 1),
                                   &completed_length, SQL_DRIVER_NOPROMPT);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
    std::string why = Diagnostics(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    FDbc = nullptr;
    throw EDatabaseError(why);  // the driver's own words say it all
  }
  FConnected = true;
  completed.resize(std::min<size_t>(std::max<SQLSMALLINT>(completed_length, 0), completed.size() - 1));
  FCompleted = FromUtf16(completed);
}

void TOdbcConnection::Close() {
  if (FConnected) SQLDisconnect(FDbc);
  FConnected = false;
  if (FDbc) SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
  FDbc = nullptr;
}

void TOdbcConnection::Execute(const TSql& sql) {
  if (!FConnected) throw EDatabaseError("not connected");
  TStatementHandle stmt(FDbc);
  if (!Succeeded(ExecuteWithValues(stmt.get(), sql))) Fail("statement failed", SQL_HANDLE_STMT, stmt.get());
}

int64_t TOdbcConnection::ExecuteCounted(const TSql& sql) {
  if (!FConnected) throw EDatabaseError("not connected");
  TStatementHandle stmt(FDbc);
  const SQLRETURN rc = ExecuteWithValues(stmt.get(), sql);
  // An UPDATE that matches no row gives SQL_NO_DATA: no row changed.
  if (rc == SQL_NO_DATA) return 0;
  if (!Succeeded(rc)) Fail("statement failed", SQL_HANDLE_STMT, stmt.get());
  SQLLEN rows = -1;
  if (!Succeeded(SQLRowCount(stmt.get(), &rows))) return -1;
  return rows;
}

std::unique_ptr<TDbStatement> TOdbcConnection::Prepare(const std::string& sql) {
  if (!FConnected) throw EDatabaseError("not connected");
  return std::make_unique<TOdbcStatement>(FDbc, sql, 1);
}

size_t TOdbcConnection::MaxTableNameLength() {
  if (!FConnected) throw EDatabaseError("not connected");
  SQLUSMALLINT length = 0;
  if (!Succeeded(SQLGetInfoW(FDbc, SQL_MAX_TABLE_NAME_LEN, &length, sizeof length, nullptr)))
    return 0;
  return length;
}

std::string TOdbcConnection::InfoText(unsigned short info) {
  if (!FConnected) throw EDatabaseError("not connected");
  char16_t text[256] = {};
  SQLSMALLINT length = 0;
  if (!Succeeded(SQLGetInfoW(FDbc, info, text, sizeof text - sizeof text[0], &length))) return "";
  return FromUtf16(std::u16string_view(text));
}

std::string TOdbcConnection::DbmsName() { return InfoText(SQL_DBMS_NAME); }

std::string TOdbcConnection::DriverName() { return InfoText(SQL_DRIVER_NAME); }

size_t TOdbcConnection::MaxStatementParameters() {
  return DbmsName().find("SQL Server") != std::string::npos ? kMaxSqlServerParameters
                                                            : kMaxStatementParameters;
}

bool TOdbcConnection::SetAutoCommit(bool on) {
  const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  return Succeeded(SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT,
                                     reinterpret_cast<SQLPOINTER>(value), SQL_IS_UINTEGER));
}

void TOdbcConnection::EndTransaction(bool commit) {
  if (!Succeeded(SQLEndTran(SQL_HANDLE_DBC, FDbc, commit ? SQL_COMMIT : SQL_ROLLBACK)))
    Fail(commit ? "cannot commit" : "cannot roll back", SQL_HANDLE_DBC, FDbc);
}

void TOdbcConnection::RunInTransaction(const std::function<void()>& body) {
  if (!FConnected) throw EDatabaseError("not connected");
  if (FInTransaction || !SetAutoCommit(false)) {
    body();
    return;
  }
  FInTransaction = true;
  try {
    body();
    FInTransaction = false;
    EndTransaction(true);
  } catch (...) {
    FInTransaction = false;
    SQLEndTran(SQL_HANDLE_DBC, FDbc, SQL_ROLLBACK);
    SetAutoCommit(true);
    throw;
  }
  SetAutoCommit(true);
}

size_t TOdbcConnection::InsertRows(
    const std::string& sql, size_t rows,
    const std::function<void(TDbStatement&, size_t)>& bind_row,
    const std::function<void(size_t, const std::string&)>& row_failed,
    const std::function<void(size_t)>& batch_done) {
  if (!FConnected) throw EDatabaseError("not connected");
  TOdbcStatement insert(FDbc, sql, FBatchRows, MaxStatementParameters());
  if (FInTransaction) {
    // The caller's transaction holds every batch; a refusal ends it.
    for (size_t done = 0; done < rows;) {
      const size_t n = std::min(FBatchRows, rows - done);
      insert.ClearRows();
      for (size_t i = 0; i < n; ++i) {
        bind_row(insert, done + i);
        insert.NextRow();
      }
      insert.Run(0, n);
      done += n;
      batch_done(done);
    }
    return 0;
  }
  // Without transactions a refused batch cannot be undone, so rows stored
  // before the refusal would go in twice: such a source gets single rows.
  const bool transactions = SetAutoCommit(false);
  struct AutoCommitBack {
    TOdbcConnection* Connection;
    bool On;
    // Turning auto-commit on commits what is open: a batch cut short by a
    // failure is rolled back first.
    ~AutoCommitBack() {
      if (!On) return;
      SQLEndTran(SQL_HANDLE_DBC, Connection->FDbc, SQL_ROLLBACK);
      Connection->SetAutoCommit(true);
    }
  } back{this, transactions};
  const size_t batch = transactions ? FBatchRows : 1;
  size_t failed = 0;
  size_t done = 0;
  // Stores kept rows first .. first+count-1, splitting a refused run in halves
  // down to the single rows at fault.
  std::function<void(size_t, size_t)> store = [&](size_t first, size_t count) {
    try {
      insert.Run(first, count);
      if (transactions) EndTransaction(true);
    } catch (const ERowsRefused& e) {
      if (transactions) EndTransaction(false);
      if (count == 1) {
        ++failed;
        row_failed(done + first, e.what());
        return;
      }
      store(first, count / 2);
      store(first + count / 2, count - count / 2);
    }
  };
  while (done < rows) {
    const size_t n = std::min(batch, rows - done);
    insert.ClearRows();
    for (size_t i = 0; i < n; ++i) {
      bind_row(insert, done + i);
      insert.NextRow();
    }
    store(0, n);
    done += n;
    batch_done(done);
  }
  return failed;
}

std::unique_ptr<TDbRows> TOdbcConnection::Query(const TSql& sql) {
  if (!FConnected) throw EDatabaseError("not connected");
  return std::make_unique<TOdbcRows>(FDbc, sql);
}

void TOdbcConnection::VisitTables(const std::function<bool(const std::u16string&)>& visit) {
  if (!FConnected) throw EDatabaseError("not connected");
  TStatementHandle stmt(FDbc);
  std::u16string type = u"TABLE";
  if (!Succeeded(SQLTablesW(stmt.get(), nullptr, 0, nullptr, 0, nullptr, 0, Wide(type),
                            static_cast<SQLSMALLINT>(type.size()))))
    Fail("cannot list the tables", SQL_HANDLE_STMT, stmt.get());
  std::vector<char16_t> name(1024);
  SQLLEN length = 0;
  if (!Succeeded(SQLBindCol(stmt.get(), 3, SQL_C_WCHAR, name.data(),
                            static_cast<SQLLEN>(name.size() * sizeof(char16_t)), &length)))
    Fail("cannot list the tables", SQL_HANDLE_STMT, stmt.get());
  for (;;) {
    SQLRETURN rc = SQLFetch(stmt.get());
    if (rc == SQL_NO_DATA) return;
    if (!Succeeded(rc)) Fail("cannot list the tables", SQL_HANDLE_STMT, stmt.get());
    if (length == SQL_NULL_DATA || length < 0) continue;
    size_t units = std::min(static_cast<size_t>(length) / sizeof(char16_t), name.size() - 1);
    if (visit(std::u16string(name.data(), units))) return;
  }
}

std::optional<std::string> TOdbcConnection::FindTable(const std::string& table_name) {
  std::u16string wanted = ToUtf16(table_name);
  UpperAscii(wanted);
  std::optional<std::string> found;
  VisitTables([&](const std::u16string& name) {
    std::u16string upper = name;
    UpperAscii(upper);
    if (upper != wanted) return false;
    found = FromUtf16(name);
    return true;
  });
  return found;
}

std::vector<std::string> TOdbcConnection::Tables() {
  std::vector<std::string> names;
  VisitTables([&](const std::u16string& name) {
    names.push_back(FromUtf16(name));
    return false;
  });
  return names;
}

void LogOdbcFailure(const std::string& operation, const std::exception& error) {
  LogDebug(operation + " \"" + ErrorTypeName(error) + " / " + error.what() + "\"");
}
