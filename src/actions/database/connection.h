// The one database connection of the program: an environment, a connection and a statement,
// kept from one step to the next while the steps name the same data source and user.
#pragma once

#include <string>
#include <string_view>

#include "actions/database/dataset.h"
#include "platform/odbc.h"

namespace actions::database {

struct Login {
  std::string source;    // the data source name
  std::string user;      // at most 30 characters
  std::string password;  // decoded, at most 30 characters
};

// Connects unless the connection open now has the same data source and user, which is then
// used again. A new connection logs "Logging in to ..."; a failure drops the connection and
// gives its text.
bool connect(const Login& login, std::string* error);
// Drops the connection, its statement and the current dataset.
void disconnect();
// The driver kind of the open connection (see driver_kind).
int connected_driver_kind();

// Runs a statement on a new statement handle (the previous one, with any result it held, is
// freed first) and reads at most max_rows rows of its result; false with the failure text.
bool run_query(std::string_view sql, int64_t max_rows, Dataset* data, std::string* error);

// The names of the connection's tables; false with the failure text.
bool list_tables(std::vector<std::string>* names, std::string* error);

// The names of the data sources the driver manager knows; false with the failure text.
bool list_data_sources(std::vector<std::string>* names, std::string* error);

}  // namespace actions::database
