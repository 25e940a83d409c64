// The run log: one file, appended line by line (open, append, close), written when the log
// level is above 0. Lines are written as they stand; no text is ever used as a format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace run {

// Writes one line when the log level is above 0: cut at 991 characters, bytes 176 and 2
// turned into "%" and a double quote (callers that build lines for formatting carry those
// characters so), tabs into blanks, each lone LF written as CR LF, then CR LF.
void log_line(std::string_view line);
// Appends bytes to the log file as they are, whatever the log level ("Write to Log").
void append_log_raw(std::string_view bytes);

// The log level of the current run (0 off, 1 normal, 2 and above high).
int log_level();
void set_log_level(int level);
// At run start: "*\LogLevel", or 2 when the command line forced logging on.
void read_run_log_level();

// The log file path: the setting "*\Logfile" cleaned, else the executable's path with its
// ".exe" replaced by "Log.txt".
std::string log_file_path();
// "*\Logfile" cleaned: leading tabs, CR and LF removed, blanks trimmed at both ends, doubled
// backslashes after the first two characters made single, one pair of surrounding quotes off.
std::string clean_log_path(std::string_view setting);
// The file the lines go to, fixed at each run start (computed on first use before any run).
void use_log_file(const std::string& path);
std::string current_log_file();

// The command line's "-L" (force logging on: the next run logs at level 2) and "-F" (off).
void force_log_on();
void force_log_off();

}  // namespace run
