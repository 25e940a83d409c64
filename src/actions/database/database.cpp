// Databases through ODBC: queries, the columns of a table, the tables of a data source, the
// data sources, and the system's data source administrator. Every step names its data source
// and user in <value1> and <value2> and its password, kept in the script's own code, in
// <value3>; the connection stays open for the next step that names the same source and user.
#include "actions/database/database.h"

#include <vector>

#include "actions/database/connection.h"
#include "actions/database/dataset.h"
#include "actions/database/rules.h"
#include "base/str.h"
#include "platform/process.h"
#include "platform/sysinfo.h"
#include "run/log.h"
#include "run/run.h"

namespace actions::database {

namespace {

using engine::StepCall;

int open_data_administrator(const StepCall& call);
int get_data_sources(const StepCall& call);
int get_tables(const StepCall& call);
int get_columns(const StepCall& call);
int execute_sql_query(const StepCall& call);

constexpr engine::ActionRow kActions[] = {
    {"ADMINISTRATOR", open_data_administrator},
    {"Data Source", get_data_sources},
    {"TABLE", get_tables},
    {"COLUMN", get_columns},
    {"SQL", execute_sql_query},
};

// The data source, user and password of a step; the password is decoded before it is
// expanded.
Login read_login(const StepCall& call) {
  Login login;
  login.source = call.value(1);
  login.user = std::string(str::cut(call.value(2), kLoginWidth));
  login.password = std::string(str::cut(call.expand(decode_password(call.step.value[2])), kLoginWidth));
  return login;
}

bool first_run(const StepCall& call) { return call.step.run_count <= 1; }

// A field's expanded text, or the default when it is empty.
std::string value_or(const StepCall& call, int number, std::string_view fallback) {
  std::string v = call.value(number);
  return v.empty() ? std::string(fallback) : v;
}

// Names joined by a separator, as long as the list stays within 1 MiB; *count is the number
// of names it holds.
std::string join_list(const std::vector<std::string>& names, std::string_view separator, size_t* count) {
  std::string out;
  *count = 0;
  for (const std::string& name : names) {
    size_t grows = name.size() + (*count ? separator.size() : 0);
    if (out.size() + grows > kListBytes) {
      run::log_line(str::cat({"    The list is longer than 1 MiB: only the first ", str::unum(*count), " of ",
                              str::unum(names.size()), " names are kept"}));
      break;
    }
    if (*count) out += separator;
    out += name;
    ++*count;
  }
  return out;
}

// A statement for the connection's driver: kind 2 wants a ";" in it.
std::string for_driver(std::string sql) {
  if (connected_driver_kind() == 2 && sql.find(';') == std::string::npos) sql += ';';
  return sql;
}

// Runs a query whose rows become the current dataset; a failed query leaves an empty one.
bool query(const StepCall& call, const Login& login, std::string sql, int64_t max_rows, Dataset* data) {
  std::string error;
  if (!connect(login, &error)) {
    call.fail(error);
    return false;
  }
  if (!run_query(for_driver(std::move(sql)), max_rows, data, &error)) {
    set_current_dataset(Dataset{});
    call.fail(error);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- the actions

int open_data_administrator(const StepCall& call) {
  const std::string in_system_folder = platform::sysinfo::system_folder() + "\\odbcad32.exe";
  std::string error;
  if (platform::process::start_program("\"" + in_system_folder + "\"", &error)) return run::kSuccess;
  if (platform::process::start_program("odbcad32.exe", &error)) return run::kSuccess;
  return call.fail(str::cat({"Unable to start \"odbcad32.exe\": ", error}));
}

int get_data_sources(const StepCall& call) {
  std::vector<std::string> names;
  std::string error;
  if (!list_data_sources(&names, &error)) return call.fail(error);
  size_t count = 0;
  return call.save(join_list(names, value_or(call, 4, ","), &count));
}

int get_tables(const StepCall& call) {
  Login login = read_login(call);
  std::vector<std::string> names;
  std::string error;
  if (!connect(login, &error) || !list_tables(&names, &error)) return call.fail(error);
  size_t count = 0;
  int saved = call.save(join_list(names, value_or(call, 4, ","), &count));
  if (saved == run::kStop) return saved;
  return count ? run::kSuccess : call.fail("The data source has no tables");
}

int get_columns(const StepCall& call) {
  Login login = read_login(call);
  std::string table = call.text();
  if (table.empty()) return call.fail("Missing table name");
  Dataset data;
  if (!query(call, login, "SELECT * FROM " + table, 1, &data)) return run::kFailure;
  const std::string separator = value_or(call, 4, ",");
  const bool attributes = call.has("Attrib");
  std::string list;
  for (size_t c = 0; c < data.columns.size(); ++c) {
    if (c) list += separator;
    list += column_entry(data.columns[c].name, data.columns[c].type, data.columns[c].width, attributes);
  }
  const size_t count = data.columns.size();
  set_current_dataset(std::move(data));
  int saved = call.save(list);
  if (saved == run::kStop) return saved;
  return count ? run::kSuccess : call.fail("The table has no columns");
}

int execute_sql_query(const StepCall& call) {
  Login login = read_login(call);
  std::string sql = call.text();
  if (sql.empty()) return call.fail("Missing SQL query");
  if (first_run(call)) run::log_line(str::cat({"    EXEC SQL: \"", str::cut(sql, kQueryLogWidth), "\""}));
  const int64_t limit = max_rows(call.value(4));
  Dataset data;
  if (!query(call, login, std::move(sql), limit, &data)) return run::kFailure;
  if (first_run(call))
    run::log_line(str::cat({"    Data Rows: ", str::unum(data.rows.size()), "  Columns: ", str::unum(data.columns.size()),
                            "  Row Size: ", str::num(data.row_size())}));
  const bool wants_text = !call.step.output.empty();
  std::string text;
  if (wants_text) text = result_text(data, call.has("Col"), value_or(call, 5, ", "), value_or(call, 6, "\r\n"));
  set_current_dataset(std::move(data));
  return wants_text ? call.save(text) : run::kSuccess;
}

}  // namespace

int handle(const engine::StepCall& call) {
  return engine::dispatch_by_name(call, kActions, engine::not_available_yet);
}

}  // namespace actions::database
