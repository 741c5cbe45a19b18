/*
 * Connects to a PostgreSQL server through libpq, when the build has it, behind the
 * TServerConnection interface, and turns an ODBC connection string into libpq's conninfo text.
 * Statements with values send them as text parameters. Inside a transaction, each statement runs
 * under its own savepoint, so a failure undoes that statement alone and the transaction stays
 * usable. InsertRows reads the INSERT statement's table and columns, asks the catalog for each
 * column's type and limit, and sends the rows with COPY, in binary form when every column allows
 * it. Rows that break a known limit are named before sending; a COPY the server still refuses for
 * a row's values is undone and halved until each bad row is found.
 */
#include "history/pg_connection.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "history/table_sql.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/text.h"

#ifdef TARVELO_HAVE_LIBPQ
#include "history/libpq_library.h"
#endif

namespace {

// "key=value;key={value;with;semicolons};..." of an ODBC connection string.
std::vector<std::pair<std::string, std::string>> OdbcPairs(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // Walks pair by pair. For "Server=db;PWD={a;}}b};Port=5432" it yields ("SERVER","db"),
  // ("PWD","a;}b") and ("PORT","5432"). Text after the last pair that has no '=' is dropped.
  size_t i = 0;
  while (i < text.size()) {
    const size_t eq = text.find('=', i);
    if (eq == std::string::npos) break;
    std::string key = text.substr(i, eq - i);
    // Only the key is trimmed of spaces and tabs; an unquoted value keeps its own spaces. A key of
    // blanks alone becomes empty.
    key.erase(0, key.find_first_not_of(" \t"));
    key.erase(key.find_last_not_of(" \t") + 1);
    std::string value;
    i = eq + 1;
    if (i < text.size() && text[i] == '{') {
      // Braces quote the value; "}}" is one brace.
      for (++i; i < text.size(); ++i) {
        if (text[i] == '}') {
          if (i + 1 < text.size() && text[i + 1] == '}') {
            value += '}';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        value += text[i];
      }
      // Anything between the closing brace and the next ';' is skipped, and so is an unclosed
      // brace's tail.
      const size_t semi = text.find(';', i);
      i = semi == std::string::npos ? text.size() : semi + 1;
    } else {
      const size_t semi = text.find(';', i);
      value = text.substr(i, semi == std::string::npos ? std::string::npos : semi - i);
      i = semi == std::string::npos ? text.size() : semi + 1;
    }
    // Keys are upper-cased so that matching against kKeys ignores case.
    pairs.emplace_back(AsciiUpper(key), value);
  }
  return pairs;
}

// A libpq value in single quotes, with backslashes and quotes escaped.
std::string ConnInfoValue(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    // For example, it's becomes 'it\'s', so a value with spaces or quotes stays one libpq value.
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

std::string PostgreSqlConnInfoOfOdbc(const std::string& odbc_connection_string) {
  static const std::map<std::string, std::string> kKeys = {
      {"SERVER", "host"},       {"SERVERNAME", "host"}, {"PORT", "port"},
      {"DATABASE", "dbname"},   {"UID", "user"},        {"USERNAME", "user"},
      {"PWD", "password"},      {"PASSWORD", "password"}, {"SSLMODE", "sslmode"},
  };
  // Keyed by the libpq name, so a later ODBC key wins over an earlier one that maps to the same
  // name, such as SERVER and SERVERNAME. The output is in std::map order:
  // "Server=db;UID=u;Port=5432" gives host='db' port='5432' user='u'. Keys not in kKeys, such as
  // DRIVER, are left out.
  std::map<std::string, std::string> chosen;
  for (const auto& [key, value] : OdbcPairs(odbc_connection_string)) {
    auto it = kKeys.find(key);
    // An empty password is no password: libpq would send one.
    if (it == kKeys.end() || value.empty()) continue;
    chosen[it->second] = value;
  }
  std::string info;
  for (const auto& [key, value] : chosen) info += (info.empty() ? "" : " ") + key + "=" + ConnInfoValue(value);
  return info;
}

#ifndef TARVELO_HAVE_LIBPQ

// A build without libpq still links. Callers can ask first, and ConnectPostgreSql refuses with a
// message.
bool PostgreSqlClientBuilt() { return false; }

std::unique_ptr<TServerConnection> ConnectPostgreSql(const std::string&) {
  throw EDatabaseError("this build has no PostgreSQL client library (libpq)");
}

#else

bool PostgreSqlClientBuilt() { return true; }

namespace {

// A message of the library or the server on one line: its lines ("...
// failed: Connection refused\n\tIs the server running ...") joined by spaces.
std::string Trimmed(const char* text) {
  std::string s;
  // A newline or tab becomes one space, never a leading one. For example, "refused\n\tIs the
  // server" becomes "refused Is the server".
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '\n' || *p == '\t') {
      if (!s.empty() && s.back() != ' ') s += ' ';
    } else {
      s += *p;
    }
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return ValidUtf8(s);
}

// "[SQLSTATE] message" of a failed result.
std::string ResultError(const PGresult* result, PGconn* conn) {
  const char* state = result ? LibPq().PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = result ? LibPq().PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  // The result's primary message comes first; without one, the connection's last message is used.
  // For example, "[42P01] relation ... does not exist".
  std::string text = primary ? Trimmed(primary) : Trimmed(LibPq().PQerrorMessage(conn));
  if (state) text = "[" + std::string(state) + "] " + text;
  // When a state exists but no message does, the text is "[state] " and not the fallback.
  return text.empty() ? std::string("unknown PostgreSQL error") : text;
}

// The class of a failure's SQLSTATE that a row's values cause: a data
// exception (a value too long, out of range, badly encoded) or a broken
// constraint. Anything else is the statement's or the connection's.
bool RowsAtFault(const PGresult* result) {
  const char* state = result ? LibPq().PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  // SQLSTATE codes are five characters, so their first two name the class: 22 is a data exception,
  // 23 a broken integrity constraint. Only these let CopyRows split a batch; any other failure
  // aborts it.
  return state && (std::string_view(state, 2) == "22" || std::string_view(state, 2) == "23");
}

class ERowsRefused : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// Owns one PGresult and clears it when destroyed. A moved-from TResult holds null, so only the new
// owner clears it.
struct TResult {
  PGresult* Result = nullptr;
  explicit TResult(PGresult* r) : Result(r) {}
  ~TResult() { LibPq().PQclear(Result); }
  TResult(const TResult&) = delete;
  TResult& operator=(const TResult&) = delete;
  TResult(TResult&& other) noexcept : Result(other.Result) { other.Result = nullptr; }
  bool Ok() const {
    const ExecStatusType s = LibPq().PQresultStatus(Result);
    // COPY_IN counts as success: it is the answer to a COPY FROM STDIN that the server is ready to
    // read.
    return Result && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_COPY_IN);
  }
};

class TPgConnection;

class TPgStatement : public TDbStatement {
 public:
  // NumberedMarks gives the text to send and the number of marks, which sizes the value list. A
  // parameter never bound goes as an empty string.
  TPgStatement(TPgConnection& owner, const std::string& sql) : FOwner(owner) {
    int count = 0;
    FSql = NumberedMarks(sql, count);
    FValues.resize(count);
  }
  // Values are kept as text, whatever their type, because ExecValues and RunParams send every
  // parameter in text form.
  void BindText(int index, std::string_view utf8) override { At(index).assign(utf8); }
  void BindInt(int index, int32_t value) override { At(index) = std::to_string(value); }
  void BindBigInt(int index, int64_t value) override { At(index) = std::to_string(value); }
  void Execute() override;

 private:
  std::string& At(int index) {
    if (index < 1 || static_cast<size_t>(index) > FValues.size())
      throw EDatabaseError("the statement has no parameter " + std::to_string(index));
    return FValues[index - 1];
  }
  // A reference to its connection: the statement must not outlive the TPgConnection that prepared
  // it.
  TPgConnection& FOwner;
  std::string FSql;
  std::vector<std::string> FValues;
};

class TPgRows : public TDbRows {
 public:
  explicit TPgRows(TResult result) : FResult(std::move(result)) {}
  // FRow starts at -1, so the first Next moves to row 0, and a result with no rows gives false at
  // once.
  bool Next() override { return ++FRow < LibPq().PQntuples(FResult.Result); }
  std::string_view Text(int column) override {
    Check(column);
    // NULL reads as an empty view, the same as an empty string.
    if (LibPq().PQgetisnull(FResult.Result, FRow, column)) return {};
    return {LibPq().PQgetvalue(FResult.Result, FRow, column),
            static_cast<size_t>(LibPq().PQgetlength(FResult.Result, FRow, column))};
  }
  int64_t Int(int column) override {
    const std::string_view text = Text(column);
    int64_t value = 0;
    bool negative = false;
    // Reads an optional leading '-' and then digits, stopping at the first other character. "12.5"
    // gives 12, "-7" gives -7, and NULL or empty text gives 0.
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '-' && i == 0) negative = true;
      else if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
      else break;  // a decimal point ends the integer part
    }
    return negative ? -value : value;
  }

 private:
  void Check(int column) {
    if (column < 0 || column >= LibPq().PQnfields(FResult.Result))
      throw EDatabaseError("the query has no column " + std::to_string(column + 1));
  }
  TResult FResult;
  int FRow = -1;
};

// What a column takes, as the server declares it.
struct TColumnLimit {
  // Type drives the checks in Problem; Binary chooses the wire form and is set for bigint and text
  // columns even when Type stays None.
  enum Kind { None, Chars, Int16, Int32 } Type = None;
  int64_t Length = 0;  // characters, for Chars
  std::string TypeName;
  // How the column's values travel in COPY's binary form; Other keeps the
  // COPY of the whole table in text form.
  enum Wire { Other, Int2, Int4, Int8, Bytes } Binary = Other;
};

// Appends `value` as a big-endian integer of `bytes` bytes.
void AppendBigEndian(std::string& out, int64_t value, int bytes) {
  char b[8];
  // Takes the low `bytes` bytes of the value, most significant first. For example, 258 in 2 bytes
  // gives 0x01 0x02, and -1 in 2 bytes gives two 0xFF bytes.
  for (int i = 0; i < bytes; ++i) b[i] = static_cast<char>(static_cast<uint64_t>(value) >> (8 * (bytes - 1 - i)));
  out.append(b, static_cast<size_t>(bytes));
}

// The row a COPY line is made of: values bound by parameter number, each
// checked against its column's limit, then written in COPY's text form.
class TCopyRow : public TDbStatement {
 public:
  // FBinary is false when there are no columns or any column is Other. One column of type numeric,
  // character or date therefore keeps the whole COPY in text form.
  explicit TCopyRow(std::vector<TColumnLimit> limits)
      : FLimits(std::move(limits)), FValues(FLimits.size()), FOwned(FLimits.size()),
        FNumbers(FLimits.size()), FIsNumber(FLimits.size(), false),
        FBinary(!FLimits.empty() && std::all_of(FLimits.begin(), FLimits.end(), [](const TColumnLimit& l) {
                  return l.Binary != TColumnLimit::Other;
                })) {}

  // True when every column takes COPY's binary form: the server then reads
  // numbers without parsing them, a sixth less of its time in a COPY of
  // the file table.
  bool Binary() const { return FBinary; }

  void BindText(int index, std::string_view utf8) override {
    // The copy in FOwned keeps FValues' view valid after the caller's string is gone.
    FOwned[Slot(index)].assign(utf8);
    FValues[Slot(index)] = FOwned[Slot(index)];
    FIsNumber[Slot(index)] = false;
  }
  void BindTextInPlace(int index, std::string_view utf8) override {
    // Only the view is stored: the caller's text must stay alive and unchanged until AppendRow has
    // written the row.
    FValues[Slot(index)] = utf8;
    FIsNumber[Slot(index)] = false;
  }
  void BindInt(int index, int32_t value) override { BindNumber(index, value); }
  void BindBigInt(int index, int64_t value) override { BindNumber(index, value); }
  void Execute() override { throw EDatabaseError("a COPY row is sent with its table"); }

  // Why the server would refuse the row bound; empty when it takes it.
  std::string Problem() const {
    for (size_t c = 0; c < FValues.size(); ++c) {
      const TColumnLimit& limit = FLimits[c];
      const std::string_view v = FValues[c];
      // The server's UTF-8 encoding takes no zero byte, so such a value is refused here with the
      // server's own code.
      if (v.find('\0') != std::string_view::npos)
        return "[22021] invalid byte sequence for encoding \"UTF8\": 0x00";
      if (FBinary && limit.Binary != TColumnLimit::Bytes && !FIsNumber[c]) {
        // A number is sent as one: what is not one is refused here, in the
        // server's words.
        int64_t n = 0;
        // Only reached when the number came as text, since BindNumber's values are numbers
        // already. Binary form has no server-side parse, so text like "12a" or "1e3" must be
        // refused here.
        const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
        if (r.ec == std::errc::result_out_of_range)
          return "[22003] value \"" + std::string(v) + "\" is out of range for type " + limit.TypeName;
        if (r.ec != std::errc() || r.ptr != v.data() + v.size())
          return "[22P02] invalid input syntax for type " + limit.TypeName + ": \"" + std::string(v) + "\"";
      }
      switch (limit.Type) {
        case TColumnLimit::None:
          break;
        case TColumnLimit::Chars:
          // Text form leaves non-numbers in integer columns to the server. Its refusal, class 22,
          // then makes CopyRows split the batch.
          if (!FitsChars(v, limit.Length))
            return "[22001] value too long for type " + limit.TypeName;
          break;
        case TColumnLimit::Int16:
        case TColumnLimit::Int32: {
          int64_t n = 0;
          const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
          const int64_t most = limit.Type == TColumnLimit::Int16 ? std::numeric_limits<int16_t>::max()
                                                                : std::numeric_limits<int32_t>::max();
          const int64_t least = limit.Type == TColumnLimit::Int16 ? std::numeric_limits<int16_t>::min()
                                                                 : std::numeric_limits<int32_t>::min();
          // Only a value that parses as a whole is range-checked here. For example, 40000 in a
          // smallint column fails, while "abc" passes and is left to the server or to the binary
          // check above.
          if (r.ec == std::errc() && r.ptr == v.data() + v.size() && (n > most || n < least))
            return "[22003] value \"" + std::string(v) + "\" is out of range for type " + limit.TypeName;
          break;
        }
      }
    }
    return "";
  }

  // COPY's binary form: what comes before the rows and after them.
  static void AppendBinaryHeader(std::string& out) {
    // The length is given explicitly because the signature holds a zero byte that would end a C
    // string.
    out.append("PGCOPY\n\xff\r\n\0", 11);
    AppendBigEndian(out, 0, 4);  // flags
    AppendBigEndian(out, 0, 4);  // no header extension
  }
  // A field count of -1 marks the end of binary COPY data.
  static void AppendBinaryTrailer(std::string& out) { AppendBigEndian(out, -1, 2); }

  // Appends the row in COPY's binary form when Binary(), else as one line
  // of its text form; Problem() has passed it.
  void AppendRow(std::string& out) const {
    if (!FBinary) return AppendLine(out);
    // Each row is a 2-byte field count, then per field a 4-byte length and its bytes. A number has
    // length 2, 4 or 8 and its big-endian value.
    AppendBigEndian(out, static_cast<int64_t>(FValues.size()), 2);
    for (size_t c = 0; c < FValues.size(); ++c) {
      const std::string_view v = FValues[c];
      const TColumnLimit::Wire wire = FLimits[c].Binary;
      if (wire == TColumnLimit::Bytes) {
        AppendBigEndian(out, static_cast<int64_t>(v.size()), 4);
        out.append(v);
        continue;
      }
      int64_t n = FNumbers[c];
      // A number bound as text was already passed by Problem, so parsing it here succeeds.
      if (!FIsNumber[c]) std::from_chars(v.data(), v.data() + v.size(), n);
      const int bytes = wire == TColumnLimit::Int2 ? 2 : wire == TColumnLimit::Int4 ? 4 : 8;
      AppendBigEndian(out, bytes, 4);
      AppendBigEndian(out, n, bytes);
    }
  }

 private:
  // Appends the row as one line of COPY's text form.
  void AppendLine(std::string& out) const {
    for (size_t c = 0; c < FValues.size(); ++c) {
      if (c) out += '\t';
      const std::string_view v = FValues[c];
      size_t from = 0;
      for (size_t i = 0; i < v.size(); ++i) {
        const char ch = v[i];
        // COPY's text form would read these four characters as structure. For example, a tab
        // inside a value is written as backslash-t, so it does not split the field.
        const char* escape = ch == '\\' ? "\\\\" : ch == '\n' ? "\\n" : ch == '\r' ? "\\r" : ch == '\t' ? "\\t" : nullptr;
        if (!escape) continue;
        // Copies the run of plain characters since the last escape at once, rather than one
        // character at a time.
        out.append(v.data() + from, i - from);
        out += escape;
        from = i + 1;
      }
      out.append(v.data() + from, v.size() - from);
    }
    out += '\n';
  }

  size_t Slot(int index) const {
    if (index < 1 || static_cast<size_t>(index) > FValues.size())
      throw EDatabaseError("the statement has no parameter " + std::to_string(index));
    return static_cast<size_t>(index - 1);
  }
  void BindNumber(int index, int64_t value) {
    std::string& text = FOwned[Slot(index)];
    // 24 characters hold any int64, whose longest form, with its sign, is 20 characters.
    text.resize(24);
    const auto r = std::to_chars(text.data(), text.data() + text.size(), value);
    text.resize(static_cast<size_t>(r.ptr - text.data()));
    FValues[Slot(index)] = text;
    // The number is also kept, so the binary form writes it without parsing the text again.
    FNumbers[Slot(index)] = value;
    FIsNumber[Slot(index)] = true;
  }
  // Whether text fits `length` characters; characters past it that are all
  // spaces are cut by the server, as the SQL standard has it.
  static bool FitsChars(std::string_view v, int64_t length) {
    // A value no longer in bytes than the limit can be no longer in characters, so the count below
    // is skipped.
    if (static_cast<int64_t>(v.size()) <= length) return true;
    int64_t chars = 0;
    for (size_t i = 0; i < v.size(); ++i) {
      // Skips UTF-8 continuation bytes, so each character counts once. With length 3, "abc  "
      // fits, because only spaces pass the limit, while "abcd" does not.
      if ((static_cast<unsigned char>(v[i]) & 0xC0) == 0x80) continue;
      if (++chars > length && v[i] != ' ') return false;
    }
    return true;
  }

  std::vector<TColumnLimit> FLimits;
  std::vector<std::string_view> FValues;
  std::vector<std::string> FOwned;
  std::vector<int64_t> FNumbers;  // of values bound as numbers
  std::vector<bool> FIsNumber;
  bool FBinary;
};

// Savepoint names: one for a statement, one for a COPY run.
constexpr const char* kStatementSavepoint = "tarvelo_statement";
constexpr const char* kCopySavepoint = "tarvelo_copy";
// Bytes of COPY data handed to the library at once.
constexpr size_t kCopyChunk = 1 << 18;
// Rows between two progress reports.
constexpr size_t kProgressRows = 50000;

class TPgConnection : public TServerConnection {
 public:
  explicit TPgConnection(const std::string& conninfo) {
    // libpq returns null here only when it cannot allocate the connection; any other failure shows
    // up in PQstatus.
    FConn = LibPq().PQconnectdb(conninfo.c_str());
    if (!FConn) throw EDatabaseError("cannot connect to PostgreSQL: out of memory");
    if (LibPq().PQstatus(FConn) != CONNECTION_OK) {
      const std::string why = Trimmed(LibPq().PQerrorMessage(FConn));
      LibPq().PQfinish(FConn);
      FConn = nullptr;
      throw EDatabaseError(why.empty() ? std::string("cannot connect to PostgreSQL") : why);
    }
    // Notices ("table exists, skipping") go to the log, never the console.
    LibPq().PQsetNoticeProcessor(
        FConn, [](void*, const char* message) { LogDebug("PostgreSQL: " + Trimmed(message)); }, nullptr);
    // Bound text and COPY data are UTF-8, so the server must read them as UTF-8 whatever the
    // database's default.
    if (LibPq().PQsetClientEncoding(FConn, "UTF8") != 0) {
      const std::string why = Trimmed(LibPq().PQerrorMessage(FConn));
      // Close frees the connection, so a refused constructor leaves nothing open; the destructor
      // does not run for it.
      Close();
      throw EDatabaseError("cannot talk UTF-8 with the server: " + why);
    }
  }
  ~TPgConnection() override { Close(); }

  void Close() override {
    if (FConn) LibPq().PQfinish(FConn);
    FConn = nullptr;
  }
  bool Connected() const override { return FConn != nullptr; }

  void Execute(const TSql& sql) override {
    Guarded([&] { return ExecValues(sql); });
  }
  int64_t ExecuteCounted(const TSql& sql) override {
    TResult r = Guarded([&] { return ExecValues(sql); });
    // PQcmdTuples gives the count of the command tag, for example "3" for "UPDATE 3". It is empty
    // for commands that count nothing, which then give -1.
    const char* count = LibPq().PQcmdTuples(r.Result);
    int64_t n = -1;
    if (count && *count) std::from_chars(count, count + std::char_traits<char>::length(count), n);
    return n;
  }
  std::unique_ptr<TDbStatement> Prepare(const std::string& sql) override {
    // Fails at once when not connected, rather than at Execute.
    Need();
    return std::make_unique<TPgStatement>(*this, sql);
  }
  std::unique_ptr<TDbRows> Query(const TSql& sql) override {
    return std::make_unique<TPgRows>(Guarded([&] { return ExecValues(sql); }));
  }

  void RunInTransaction(const std::function<void()>& body) override {
    Need();
    if (FInTransaction) {
      // Nested: what the body wrote is undone when it throws, and only that.
      const std::string name = "tarvelo_nested_" + std::to_string(++FNesting);
      struct TDepth {
        int& Nesting;
        ~TDepth() { --Nesting; }
      } depth{FNesting};
      Savepoint(name.c_str());
      try {
        body();
      } catch (...) {
        // Only this body's writes are undone; the outer transaction goes on if the caller catches.
        UndoTo(name.c_str());
        throw;
      }
      Release(name.c_str());
      return;
    }
    Check(Exec("BEGIN"), "cannot begin a transaction");
    FInTransaction = true;
    try {
      body();
    } catch (...) {
      // Cleared before ROLLBACK, so the flag is right even if a later call is made from a handler.
      // The ROLLBACK's result is ignored, so the body's own error is the one rethrown.
      FInTransaction = false;
      TResult(LibPq().PQexec(FConn, "ROLLBACK"));
      throw;
    }
    // Cleared before COMMIT, so a failed commit does not leave the connection thinking it is still
    // in a transaction.
    FInTransaction = false;
    TResult r = Exec("COMMIT");
    Check(std::move(r), "cannot commit");
  }
  bool UndoesRefusedRows() const override { return true; }

  std::optional<std::string> FindTable(const std::string& table_name) override {
    // ASCII letters only are compared without regard to case, as elsewhere.
    const std::string upper = ", 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')";
    // translate upper-cases ASCII letters on both sides. The ORDER BY puts an exact spelling
    // first, so with tables "Files" and "files", asking for "files" gives "files".
    auto rows = Query(TablesSql() + " AND translate(c.relname" + upper + " = translate(" + SqlValue(table_name) +
                      upper + " ORDER BY c.relname = " + SqlValue(table_name) + " DESC LIMIT 1");
    if (!rows->Next()) return std::nullopt;
    return std::string(rows->Text(0));
  }
  std::vector<std::string> Tables() override {
    std::vector<std::string> names;
    auto rows = Query(TablesSql());
    while (rows->Next()) names.emplace_back(rows->Text(0));
    return names;
  }
  size_t MaxTableNameLength() override {
    auto rows = Query("SHOW max_identifier_length");
    // SHOW answers text, such as "63", which Int reads; 63 is also used when no row comes back.
    return rows->Next() ? static_cast<size_t>(rows->Int(0)) : 63;
  }
  std::string DbmsName() override { return "PostgreSQL"; }
  // COPY sends all the rows in one run, so a batch size has no use here.
  void SetBatchRows(size_t) override {}

  size_t InsertRows(const std::string& sql, size_t rows,
                    const std::function<void(TDbStatement&, size_t)>& bind_row,
                    const std::function<void(size_t, const std::string&)>& row_failed,
                    const std::function<void(size_t)>& batch_done) override {
    Need();
    size_t failed = 0;
    // Outside a transaction all the rows are committed together at the end. Inside one,
    // RunInTransaction joins it under a nested savepoint, and nothing is committed.
    RunInTransaction([&] { failed = CopyRows(sql, rows, bind_row, row_failed, batch_done); });
    return failed;
  }

  // Runs a statement with parameters, under a savepoint inside a transaction.
  void RunParams(const std::string& sql, const std::vector<std::string>& values) {
    std::vector<const char*> pointers;
    // The pointers stay valid as long as `values`, which outlives the call.
    for (const std::string& v : values) pointers.push_back(v.c_str());
    Guarded([&] {
      return TResult(LibPq().PQexecParams(FConn, sql.c_str(), static_cast<int>(pointers.size()), nullptr,
                                  pointers.data(), nullptr, nullptr, 0));
    });
  }

 private:
  static std::string TablesSql() {
    // Ordinary and partitioned tables that the search path makes visible, without the system
    // schemas.
    return "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
           "c.relnamespace WHERE c.relkind IN ('r', 'p') AND pg_catalog.pg_table_is_visible(c.oid) AND "
           "n.nspname NOT IN ('pg_catalog', 'information_schema')";
  }

  void Need() const {
    if (!FConn) throw EDatabaseError("not connected");
  }
  TResult Exec(const std::string& sql) { return TResult(LibPq().PQexec(FConn, sql.c_str())); }
  // A statement with values: they go as parameters, never into the text.
  TResult ExecValues(const TSql& sql) {
    if (sql.Values.empty()) return Exec(sql.Text);
    int marks = 0;
    const std::string numbered = NumberedMarks(sql.Text, marks);
    // A count mismatch is refused before anything is sent to the server.
    if (static_cast<size_t>(marks) != sql.Values.size())
      throw EDatabaseError("the statement has " + std::to_string(sql.Values.size()) +
                           " values for other marks: " + sql.Text);
    std::vector<const char*> pointers;
    for (const std::string& v : sql.Values) pointers.push_back(v.c_str());
    return TResult(LibPq().PQexecParams(FConn, numbered.c_str(), marks, nullptr, pointers.data(), nullptr,
                                        nullptr, 0));
  }
  TResult Check(TResult r, const std::string& what) {
    // Takes the result by value and hands it back, so a check can wrap a call inline and still
    // keep its result.
    if (!r.Ok()) throw EDatabaseError(what + ": " + ResultError(r.Result, FConn));
    // A COMMIT of a transaction that failed is answered with ROLLBACK.
    if (std::string_view(LibPq().PQcmdStatus(r.Result)) == "ROLLBACK" && what == "cannot commit")
      throw EDatabaseError("cannot commit: the server rolled the transaction back");
    return r;
  }

  // Runs `send`; inside a transaction under a savepoint, so that a failure
  // undoes the statement alone.
  template <class Send>
  TResult Guarded(Send send) {
    Need();
    if (!FInTransaction) {
      TResult r = send();
      if (!r.Ok()) throw EDatabaseError("statement failed: " + ResultError(r.Result, FConn));
      return r;
    }
    // In PostgreSQL a failed statement aborts the whole transaction; rolling back to this
    // savepoint undoes only the statement and leaves the transaction usable.
    Savepoint(kStatementSavepoint);
    TResult r = send();
    if (!r.Ok()) {
      // The reason is read before UndoTo, whose own commands replace the connection's last error
      // message.
      const std::string why = ResultError(r.Result, FConn);
      UndoTo(kStatementSavepoint);
      throw EDatabaseError("statement failed: " + why);
    }
    Release(kStatementSavepoint);
    return r;
  }
  void Savepoint(const char* name) { Check(Exec(std::string("SAVEPOINT ") + name), "cannot set a savepoint"); }
  void Release(const char* name) {
    Check(Exec(std::string("RELEASE SAVEPOINT ") + name), "cannot release a savepoint");
  }
  void UndoTo(const char* name) {
    Check(Exec(std::string("ROLLBACK TO SAVEPOINT ") + name), "cannot roll back to a savepoint");
    // ROLLBACK TO keeps the savepoint, so it is released to stop savepoints from piling up under
    // the same name.
    Release(name);
  }

  // The limits of the columns an INSERT statement names, in its order.
  std::vector<TColumnLimit> Limits(const std::string& table, const std::vector<std::string>& columns) {
    std::map<std::string, TColumnLimit> by_name;
    // to_regclass takes the table as written in the statement, quotes included, and gives null for
    // an unknown table, so the query then returns no rows.
    auto rows = Query(
        "SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), a.atttypid::regtype::text, "
        "a.atttypmod FROM pg_catalog.pg_attribute a WHERE a.attrelid = pg_catalog.to_regclass(" +
        SqlValue(table) + ") AND a.attnum > 0 AND NOT a.attisdropped");
    while (rows->Next()) {
      TColumnLimit limit;
      limit.TypeName = std::string(rows->Text(1));
      const std::string type(rows->Text(2));
      const int64_t modifier = rows->Int(3);
      // atttypmod of a length-limited character type is the length plus 4: varchar(10) has 14.
      // Without a limit it is -1, and no Chars check is made.
      if ((type == "character varying" || type == "character") && modifier > 4) {
        limit.Type = TColumnLimit::Chars;
        limit.Length = modifier - 4;
      } else if (type == "smallint") {
        limit.Type = TColumnLimit::Int16;
      } else if (type == "integer") {
        limit.Type = TColumnLimit::Int32;
      }
      if (type == "smallint") limit.Binary = TColumnLimit::Int2;
      if (type == "integer") limit.Binary = TColumnLimit::Int4;
      if (type == "bigint") limit.Binary = TColumnLimit::Int8;
      if (type == "character varying" || type == "text") limit.Binary = TColumnLimit::Bytes;
      by_name[std::string(rows->Text(0))] = limit;
    }
    std::vector<TColumnLimit> limits;
    for (const std::string& c : columns) {
      auto it = by_name.find(c);
      // A column the catalog does not list gets the default, which has no checks and forces text
      // form.
      limits.push_back(it == by_name.end() ? TColumnLimit() : it->second);
    }
    return limits;
  }

  size_t CopyRows(const std::string& sql, size_t rows,
                  const std::function<void(TDbStatement&, size_t)>& bind_row,
                  const std::function<void(size_t, const std::string&)>& row_failed,
                  const std::function<void(size_t)>& batch_done) {
    // "INSERT INTO "t" (a, b) VALUES (?, ?)" names the table and columns.
    const std::string prefix = "INSERT INTO ";
    // rfind finds the last " VALUES (", so a table or column name containing that text does not
    // cut the column list short.
    const size_t values = sql.rfind(" VALUES (");
    const size_t open = sql.find(" (", prefix.size());
    if (sql.compare(0, prefix.size(), prefix) != 0 || values == std::string::npos || open == std::string::npos)
      throw EDatabaseError("not an INSERT statement of one row: " + sql);
    const std::string table = sql.substr(prefix.size(), open - prefix.size());
    std::vector<std::string> columns;
    // The list is everything between "(" and ")": it starts two characters past `open` and ends
    // just before the ')' in front of " VALUES (".
    for (std::string_view list = std::string_view(sql).substr(open + 2, values - open - 3); !list.empty();) {
      const size_t comma = list.find(',');
      std::string name(list.substr(0, comma));
      name.erase(0, name.find_first_not_of(' '));
      name.erase(name.find_last_not_of(' ') + 1);
      // A quoted name keeps its case; an unquoted one is lower-cased as the server folds it. In
      // (a, "B", C) the names are a, B and c.
      if (name.size() >= 2 && name.front() == '"') {
        name = name.substr(1, name.size() - 2);
      } else {
        for (char& ch : name)
          if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
      }
      columns.push_back(name);
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    TCopyRow row(Limits(table, columns));
    // COPY takes the table and column list just as the INSERT spells them, for example COPY "t"
    // (a, b) FROM STDIN.
    const std::string copy = "COPY " + sql.substr(prefix.size(), values - prefix.size()) + " FROM STDIN" +
                             (row.Binary() ? " WITH (FORMAT binary)" : "");

    // Rows refused before they were sent: each is named once, however
    // often its range is sent again.
    std::vector<bool> refused(rows, false);
    // Problem runs once per row, on its first binding. A range sent again after a split neither
    // checks nor names its rows a second time.
    size_t reported = 0;  // rows below this were checked and named
    size_t failed = 0;
    std::string buffer;
    // Sends rows first .. first+count-1 as one COPY under its own savepoint, so a refused COPY is
    // undone alone. `top` is true only for the whole range, so progress is reported once and not
    // again on re-sends.
    std::function<void(size_t, size_t, bool)> send = [&](size_t first, size_t count, bool top) {
      Savepoint(kCopySavepoint);
      TResult started = Exec(copy);
      if (LibPq().PQresultStatus(started.Result) != PGRES_COPY_IN) {
        const std::string why = ResultError(started.Result, FConn);
        UndoTo(kCopySavepoint);
        throw EDatabaseError("COPY failed: " + why);
      }
      buffer.clear();
      if (row.Binary()) TCopyRow::AppendBinaryHeader(buffer);
      bool put_failed = false;
      for (size_t i = first; i < first + count && !put_failed; ++i) {
        // A row named once is never bound or sent again.
        if (refused[i]) continue;
        bind_row(row, i);
        if (i >= reported) {
          reported = i + 1;
          const std::string problem = row.Problem();
          if (!problem.empty()) {
            refused[i] = true;
            ++failed;
            row_failed(i, problem);
            continue;
          }
        }
        row.AppendRow(buffer);
        // Data goes to libpq in chunks of about kCopyChunk bytes, so the buffer stays small
        // whatever the number of rows.
        if (buffer.size() >= kCopyChunk) {
          put_failed = LibPq().PQputCopyData(FConn, buffer.data(), static_cast<int>(buffer.size())) != 1;
          buffer.clear();
        }
        if (top && (i + 1) % kProgressRows == 0) batch_done(i + 1);
      }
      if (row.Binary()) TCopyRow::AppendBinaryTrailer(buffer);
      if (!put_failed && !buffer.empty())
        put_failed = LibPq().PQputCopyData(FConn, buffer.data(), static_cast<int>(buffer.size())) != 1;
      // A non-null message makes the server fail the COPY, so a broken send stores no rows.
      LibPq().PQputCopyEnd(FConn, put_failed ? "the rows could not be sent" : nullptr);
      TResult result(LibPq().PQgetResult(FConn));
      // The COPY's own result is followed by none.
      while (PGresult* more = LibPq().PQgetResult(FConn)) LibPq().PQclear(more);
      if (result.Ok() && !put_failed) {
        Release(kCopySavepoint);
        return;
      }
      const std::string why = ResultError(result.Result, FConn);
      // Both are read before UndoTo, whose commands replace the connection's error.
      const bool rows_at_fault = RowsAtFault(result.Result);
      UndoTo(kCopySavepoint);
      if (!rows_at_fault) throw EDatabaseError("COPY failed: " + why);
      // The server refused a row the checks passed: halves until it is found.
      if (count == 1) {
        refused[first] = true;
        ++failed;
        row_failed(first, why);
        return;
      }
      // Halves until single rows remain. For 10 rows with row 7 bad: 0-4 goes in, 5-9 fails; 5-6
      // goes in, 7-9 fails; row 7 alone fails and is named; 8-9 goes in.
      send(first, count / 2, false);
      send(first + count / 2, count - count / 2, false);
    };
    // With no rows there is no COPY, but batch_done(0) is still called.
    if (rows > 0) send(0, rows, true);
    batch_done(rows);
    return failed;
  }

  PGconn* FConn = nullptr;
  bool FInTransaction = false;
  // Depth of nested RunInTransaction calls, used to name their savepoints.
  int FNesting = 0;
  friend class TPgStatement;
};

// Goes through RunParams, so inside a transaction the statement is guarded by a savepoint like any
// other.
void TPgStatement::Execute() { FOwner.RunParams(FSql, FValues); }

}  // namespace

std::unique_ptr<TServerConnection> ConnectPostgreSql(const std::string& conninfo) {
  // The constructor throws EDatabaseError when it cannot connect or set UTF-8, so a returned
  // connection is open.
  return std::make_unique<TPgConnection>(conninfo);
}

#endif
