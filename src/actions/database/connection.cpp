// The connection lives from the first database step that needs one until a step names
// another data source or user, or the program ends. Only the run thread uses it while a run
// goes on; the main window's end releases it.
#include "actions/database/connection.h"

#include <mutex>

#include "actions/database/rules.h"
#include "base/str.h"
#include "run/log.h"
#include "run/shell.h"

namespace actions::database {

namespace odbc = platform::odbc;

namespace {

// The program's single set of ODBC handles; a zero handle means none is held, and disconnect
// resets every field to these defaults.
struct Session {
  odbc::Handle env = 0, connection = 0, statement = 0;
  // Set only after odbc::connect succeeds, so disconnect calls odbc::disconnect only for a
  // connection that was made.
  bool connected = false;
  // The data source and user of the open connection, compared as a pair.
  std::string source, user;
  int kind = 0;
};

Session& session() {
  static Session s;
  return s;
}

// The failure text: the driver's message for the handles, else the fixed text.
std::string failure_text(Failure failure, int code, odbc::Handle env, odbc::Handle connection,
                         odbc::Handle statement) {
  std::string message;
  // The driver's message wins when anything is left after driver_message strips its bracketed
  // prefix; an empty result falls back to the fixed text.
  if (odbc::error_message(env, connection, statement, &message)) {
    std::string text = driver_message(message);
    if (!text.empty()) return step_error_text(text);
  }
  // An invalid-handle code is reported as a bad parameter, whatever failure the caller named.
  return step_error_text(fixed_text(code == odbc::kInvalidHandle ? Failure::kBadParameter : failure, code));
}

std::string statement_failure(Failure failure, int code) {
  const Session& s = session();
  return failure_text(failure, code, s.env, s.connection, s.statement);
}

// A new statement on the connection; the old one and its result go first.
bool new_statement(std::string* error) {
  Session& s = session();
  odbc::free_statement(s.statement);
  s.statement = 0;
  int rc = odbc::alloc_statement(s.connection, &s.statement);
  if (odbc::succeeded(rc)) return true;
  *error = failure_text(Failure::kStatementAllocation, rc, s.env, s.connection, 0);
  return false;
}

void release_at_end() { disconnect(); }

// call_once registers release_at_end with the shell on the first connect only, however many
// reconnects follow.
void release_with_the_main_window() {
  static std::once_flag once;
  std::call_once(once, [] { shell::on_main_window_destroy(shell::Release::kData, release_at_end); });
}

// Columns are numbered from 1 as ODBC counts them; the first failed call ends the read with its
// text, leaving the columns described so far in data.
bool read_columns(Dataset* data, std::string* error) {
  odbc::Handle st = session().statement;
  int count = 0;
  int rc = odbc::column_count(st, &count);
  if (!odbc::succeeded(rc)) {
    *error = statement_failure(Failure::kOther, rc);
    return false;
  }
  // Example: a result with kMaxColumns + 5 columns logs that count and describes only the first
  // kMaxColumns, so read_rows never reads the rest.
  if (size_t(count) > kMaxColumns) {
    run::log_line(str::cat({"    The result has ", str::num(count), " columns; only the first ",
                            str::num(kMaxColumns), " are kept"}));
    count = int(kMaxColumns);
  }
  for (int c = 1; c <= count; ++c) {
    Column column;
    long long length = 0;
    rc = odbc::column_name(st, c, &column.name);
    if (odbc::succeeded(rc)) rc = odbc::column_type(st, c, &column.type);
    if (odbc::succeeded(rc)) rc = odbc::column_length(st, c, &length);
    if (!odbc::succeeded(rc)) {
      *error = statement_failure(Failure::kOther, rc);
      return false;
    }
    if (column.name.size() > kColumnNameWidth) column.name.resize(kColumnNameWidth);
    column.width = column_width(column.type, length);
    data->columns.push_back(std::move(column));
  }
  return true;
}

constexpr int kFloatType = 6;

// For driver kind 1, float columns are read as doubles and written by float_text with 15
// significant digits, a NULL giving an empty value; every other value is read as text of at most
// kValueBytes.
bool read_value(const Column& column, int index, std::string* value, std::string* error) {
  odbc::Handle st = session().statement;
  bool is_null = false;
  int rc;
  if (session().kind == 1 && column.type == kFloatType) {
    double number = 0;
    rc = odbc::get_double(st, index, &number, &is_null);
    if (odbc::succeeded(rc)) *value = is_null ? std::string() : float_text(number);
  } else {
    rc = odbc::get_text(st, index, kValueBytes, value, &is_null);
  }
  if (!odbc::succeeded(rc)) {
    *error = statement_failure(Failure::kValue, rc);
    return false;
  }
  *value = tidy_value(std::move(*value), column.type, column.width);
  return true;
}

bool read_rows(int64_t max_rows, Dataset* data, std::string* error) {
  // A statement with no result columns yields no rows and fetches nothing.
  if (data->columns.empty()) return true;
  odbc::Handle st = session().statement;
  // Stops at max_rows rows or at kNoData; a max_rows of 0 or less reads none.
  while (int64_t(data->rows.size()) < max_rows) {
    int rc = odbc::fetch(st);
    if (rc == odbc::kNoData) break;
    if (!odbc::succeeded(rc)) {
      *error = statement_failure(Failure::kFetch, rc);
      return false;
    }
    std::vector<std::string> row(data->columns.size());
    for (size_t c = 0; c < row.size(); ++c)
      if (!read_value(data->columns[c], int(c + 1), &row[c], error)) return false;
    data->rows.push_back(std::move(row));
  }
  return true;
}

}  // namespace

// Only the source and user are compared, not the password, so a step with the same source and user
// but another password keeps the open connection.
bool connect(const Login& login, std::string* error) {
  std::string reason;
  if (!odbc::available(&reason)) {
    *error = reason;
    return false;
  }
  Session& s = session();
  if (s.connected && s.source == login.source && s.user == login.user) return true;
  // Closing the old connection also drops the current dataset.
  disconnect();
  release_with_the_main_window();
  run::log_line(str::cat({"    Logging in to \"", login.source, "\"..."}));
  // The text is built while the handles still exist; disconnect then frees and zeroes them, so the
  // session holds nothing after a failed login.
  auto fail = [&](Failure failure, int rc, odbc::Handle connection) {
    *error = failure_text(failure, rc, s.env, connection, 0);
    disconnect();
    return false;
  };
  int rc = odbc::alloc_env(&s.env);
  if (!odbc::succeeded(rc)) return fail(Failure::kEnvironment, rc, 0);
  rc = odbc::alloc_connect(s.env, &s.connection);
  if (!odbc::succeeded(rc)) return fail(Failure::kConnectionAllocation, rc, 0);
  rc = odbc::connect(s.connection, login.source, login.user, login.password);
  if (!odbc::succeeded(rc)) return fail(Failure::kConnection, rc, s.connection);
  // Set before the statement is allocated, so a failure there still makes disconnect close the
  // connection.
  s.connected = true;
  rc = odbc::alloc_statement(s.connection, &s.statement);
  if (!odbc::succeeded(rc)) return fail(Failure::kStatementAllocation, rc, s.connection);
  std::string driver;
  // Its result is not checked; if the name stays empty, driver_kind gives 0.
  odbc::driver_name(s.connection, &driver);
  s.kind = driver_kind(driver);
  s.source = login.source;
  s.user = login.user;
  return true;
}

// Handles are freed statement first, then connection, then environment, children before their
// parents; resetting the session also zeroes the kind, source and user.
void disconnect() {
  Session& s = session();
  odbc::free_statement(s.statement);
  if (s.connected) odbc::disconnect(s.connection);
  odbc::free_connect(s.connection);
  odbc::free_env(s.env);
  s = Session{};
  drop_current_dataset();
}

int connected_driver_kind() { return session().kind; }

// data is emptied first, so on failure the caller sees an empty or partly read dataset.
bool run_query(std::string_view sql, int64_t max_rows, Dataset* data, std::string* error) {
  *data = Dataset{};
  if (!new_statement(error)) return false;
  int rc = odbc::exec_direct(session().statement, sql);
  // A change that touched no row answers "no data": a statement without a result.
  if (rc == odbc::kNoData) return true;
  if (!odbc::succeeded(rc)) {
    *error = statement_failure(Failure::kQuery, rc);
    return false;
  }
  // Columns must be described before rows are read, since read_rows sizes each row and reads each
  // value by them.
  return read_columns(data, error) && read_rows(max_rows, data, error);
}

bool list_tables(std::vector<std::string>* names, std::string* error) {
  names->clear();
  if (!new_statement(error)) return false;
  odbc::Handle st = session().statement;
  int rc = odbc::tables(st);
  if (!odbc::succeeded(rc)) {
    *error = statement_failure(Failure::kQuery, rc);
    return false;
  }
  for (;;) {
    rc = odbc::fetch(st);
    if (rc == odbc::kNoData) return true;
    if (!odbc::succeeded(rc)) {
      *error = statement_failure(Failure::kFetch, rc);
      return false;
    }
    std::string name, kind;
    bool null_name = false, null_kind = false;
    // Columns 3 and 4 of the tables result hold the table name and its type, as ODBC lays them
    // out.
    rc = odbc::get_text(st, 3, kValueBytes, &name, &null_name);
    if (odbc::succeeded(rc)) rc = odbc::get_text(st, 4, kValueBytes, &kind, &null_kind);
    if (!odbc::succeeded(rc)) {
      *error = statement_failure(Failure::kValue, rc);
      return false;
    }
    if (kind == "TABLE") names->push_back(std::move(name));
  }
}

bool list_data_sources(std::vector<std::string>* names, std::string* error) {
  names->clear();
  std::string reason;
  if (!odbc::available(&reason)) {
    *error = reason;
    return false;
  }
  // The open connection's environment serves; without one a passing environment does.
  odbc::Handle env = session().env, own = 0;
  if (!env) {
    int rc = odbc::alloc_env(&own);
    if (!odbc::succeeded(rc)) {
      *error = failure_text(Failure::kEnvironment, rc, own, 0, 0);
      return false;
    }
    env = own;
  }
  bool ok = true;
  for (bool first = true;; first = false) {
    std::string name, description;
    int rc = odbc::data_source(env, first, &name, &description);
    if (rc == odbc::kNoData) break;
    if (!odbc::succeeded(rc)) {
      *error = failure_text(Failure::kOther, rc, env, 0, 0);
      ok = false;
      break;
    }
    names->push_back(std::move(name));
  }
  // own is the environment made here, if any; the session's environment stays open for its
  // connection.
  odbc::free_env(own);
  return ok;
}

}  // namespace actions::database
