#include "history/odbc_connection.h"

#include <algorithm>
#include <cstdint>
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

// Parameter values of up to `capacity` rows, kept column by column so that a
// batch of rows goes to the driver in one SQLExecute (ODBC parameter arrays).
// Bind calls fill the current row; Execute runs the statement for it alone.
class TOdbcStatement : public TDbStatement {
 public:
  TOdbcStatement(SQLHDBC dbc, const std::string& sql, size_t capacity) : FStmt(dbc) {
    std::u16string text = ToUtf16(sql);
    if (!Succeeded(SQLPrepareW(FStmt.get(), Wide(text), static_cast<SQLINTEGER>(text.size()))))
      Fail("cannot prepare \"" + sql + "\"", SQL_HANDLE_STMT, FStmt.get());
    if (capacity > 1 && !TakeArrays(capacity)) capacity = 1;
    FCapacity = capacity;
  }

  size_t Capacity() const { return FCapacity; }
  // Keeps the row bound and starts the next one.
  void NextRow() { ++FRow; }
  size_t Rows() const { return FRow; }
  void ClearRows() { FRow = 0; }

  void BindText(int index, std::string_view utf8) override {
    Column& c = At(index, Kind::Text);
    c.Texts[FRow] = ToUtf16(utf8);
  }
  void BindInt(int index, int32_t value) override { At(index, Kind::Int).Ints[FRow] = value; }
  void BindBigInt(int index, int64_t value) override {
    At(index, Kind::BigInt).BigInts[FRow] = value;
  }
  void Execute() override { Run(FRow, 1); }

  // Runs the statement once for the kept rows first .. first+count-1.
  // EDatabaseError when the driver refuses any of them.
  void Run(size_t first, size_t count) {
    SQLHSTMT stmt = FStmt.get();
    for (size_t i = 0; i < FColumns.size(); ++i) BindColumn(i, first, count);
    if (FCapacity > 1) {
      if (!Succeeded(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE,
                                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(count)), 0)))
        Fail("cannot set the number of rows", SQL_HANDLE_STMT, stmt);
      std::fill(FStatus.begin(), FStatus.begin() + static_cast<ptrdiff_t>(count),
                static_cast<SQLUSMALLINT>(SQL_PARAM_SUCCESS));
      FProcessed = count;
    }
    SQLRETURN rc = SQLExecute(stmt);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA)
      FailRows("statement failed", stmt);
    if (FCapacity > 1) {
      // A driver may report failed rows of an array only in the status array.
      bool refused = FProcessed < count;
      for (size_t i = 0; i < count && !refused; ++i)
        refused = FStatus[i] == SQL_PARAM_ERROR || FStatus[i] == SQL_PARAM_UNUSED ||
                  FStatus[i] == SQL_PARAM_DIAG_UNAVAILABLE;
      if (refused) FailRows("rows refused", stmt);
    }
  }

 private:
  enum class Kind { None, Text, Int, BigInt };
  struct Column {
    Kind Type = Kind::None;
    std::vector<std::u16string> Texts;  // one per row, laid out in Buffer to run
    std::vector<char16_t> Buffer;
    std::vector<SQLLEN> Lengths;
    std::vector<SQLINTEGER> Ints;
    std::vector<SQLBIGINT> BigInts;
  };

  bool TakeArrays(size_t capacity) {
    SQLHSTMT stmt = FStmt.get();
    SQLULEN set = 0;
    if (!Succeeded(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE,
                                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(capacity)), 0)) ||
        !Succeeded(SQLGetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, &set, 0, nullptr)) ||
        set != capacity) {
      SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
      return false;
    }
    FStatus.resize(capacity);
    return Succeeded(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE,
                                    reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0)) &&
           Succeeded(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, FStatus.data(), 0)) &&
           Succeeded(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &FProcessed, 0));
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

  void BindColumn(size_t i, size_t first, size_t count) {
    Column& c = FColumns[i];
    const auto number = static_cast<SQLUSMALLINT>(i + 1);
    SQLRETURN rc = SQL_ERROR;
    switch (c.Type) {
      case Kind::None:
        throw EDatabaseError("parameter " + std::to_string(i + 1) + " has no value");
      case Kind::Text: {
        // Every row of an array takes the same room: the longest text's.
        size_t longest = 0;
        for (size_t r = first; r < first + count; ++r) longest = std::max(longest, c.Texts[r].size());
        const size_t stride = longest + 1;
        c.Buffer.assign(stride * count, u'\0');
        c.Lengths.resize(count);
        for (size_t r = 0; r < count; ++r) {
          const std::u16string& text = c.Texts[first + r];
          std::copy(text.begin(), text.end(), c.Buffer.begin() + static_cast<ptrdiff_t>(r * stride));
          c.Lengths[r] = static_cast<SQLLEN>(text.size() * sizeof(char16_t));
        }
        // The column size is the longest text's length; 0 is not accepted by every driver.
        rc = SQLBindParameter(FStmt.get(), number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                              std::max<size_t>(longest, 1), 0, c.Buffer.data(),
                              static_cast<SQLLEN>(stride * sizeof(char16_t)), c.Lengths.data());
        break;
      }
      case Kind::Int:
        rc = SQLBindParameter(FStmt.get(), number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                              c.Ints.data() + first, 0, nullptr);
        break;
      case Kind::BigInt:
        rc = SQLBindParameter(FStmt.get(), number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                              c.BigInts.data() + first, 0, nullptr);
        break;
    }
    if (!Succeeded(rc))
      Fail("cannot bind parameter " + std::to_string(i + 1), SQL_HANDLE_STMT, FStmt.get());
  }

  TStatementHandle FStmt;
  size_t FCapacity = 1;
  size_t FRow = 0;
  std::vector<Column> FColumns;
  std::vector<SQLUSMALLINT> FStatus;
  SQLULEN FProcessed = 0;
};

std::string Utf8Of(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;  // a lone surrogate
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void UpperAscii(std::u16string& text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
}

}  // namespace

// Rows per committed batch: large enough that the commits of a server that
// syncs every commit to disk cost little, small enough to keep the buffers
// and a refused batch's search short.
constexpr size_t kBatchRows = 2000;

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
  SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, Wide(text), static_cast<SQLSMALLINT>(text.size()),
                                   nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
    std::string why = Diagnostics(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    FDbc = nullptr;
    throw EDatabaseError("cannot connect: " + why);
  }
  FConnected = true;
}

void TOdbcConnection::Close() {
  if (FConnected) SQLDisconnect(FDbc);
  FConnected = false;
  if (FDbc) SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
  FDbc = nullptr;
}

void TOdbcConnection::Execute(const std::string& sql) {
  if (!FConnected) throw EDatabaseError("not connected");
  TStatementHandle stmt(FDbc);
  std::u16string text = ToUtf16(sql);
  if (!Succeeded(SQLExecDirectW(stmt.get(), Wide(text), static_cast<SQLINTEGER>(text.size()))))
    Fail("statement failed", SQL_HANDLE_STMT, stmt.get());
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

bool TOdbcConnection::SetAutoCommit(bool on) {
  const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  return Succeeded(SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT,
                                     reinterpret_cast<SQLPOINTER>(value), SQL_IS_UINTEGER));
}

void TOdbcConnection::EndTransaction(bool commit) {
  if (!Succeeded(SQLEndTran(SQL_HANDLE_DBC, FDbc, commit ? SQL_COMMIT : SQL_ROLLBACK)))
    Fail(commit ? "cannot commit" : "cannot roll back", SQL_HANDLE_DBC, FDbc);
}

size_t TOdbcConnection::InsertRows(
    const std::string& sql, size_t rows,
    const std::function<void(TDbStatement&, size_t)>& bind_row,
    const std::function<void(size_t, const std::string&)>& row_failed,
    const std::function<void(size_t)>& batch_done) {
  if (!FConnected) throw EDatabaseError("not connected");
  TOdbcStatement insert(FDbc, sql, FBatchRows);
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
  const size_t batch = transactions ? insert.Capacity() : 1;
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

std::optional<std::string> TOdbcConnection::FindTable(const std::string& table_name) {
  if (!FConnected) throw EDatabaseError("not connected");
  std::u16string wanted = ToUtf16(table_name);
  UpperAscii(wanted);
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
    if (rc == SQL_NO_DATA) return std::nullopt;
    if (!Succeeded(rc)) Fail("cannot list the tables", SQL_HANDLE_STMT, stmt.get());
    if (length == SQL_NULL_DATA || length < 0) continue;
    size_t units = std::min(static_cast<size_t>(length) / sizeof(char16_t), name.size() - 1);
    std::u16string found(name.data(), units);
    std::u16string upper = found;
    UpperAscii(upper);
    if (upper == wanted) return Utf8Of(found);
  }
}

void LogOdbcFailure(const std::string& operation, const std::exception& error) {
  LogDebug(operation + " \"" + ErrorTypeName(error) + " / " + error.what() + "\"");
}
