// The program's hooks for the worksheet writer and its name for PDF documents.
#include "vars/writers.h"

#include "lib/pdf/pdf.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/screen.h"
#include "platform/sysinfo.h"
#include "run/log.h"
#include "vars/dates.h"

namespace vars {

sheet::Hooks workbook_hooks() {
  sheet::Hooks hooks;
  hooks.date = [](std::string_view text, double* serial) {
    Moment m;
    if (!ParseDateText(text, false, "", MomentOf(platform::clock::local_time()), &m)) return false;
    return sheet::date_serial(m.year, m.month, m.day, serial);
  };
  hooks.note = [](std::string_view line) {
    if (run::log_level() >= 1) run::log_line(line);
  };
  int width = platform::screen::average_char_width();
  hooks.char_width = width > 0 ? width : sheet::kDefaultCharWidth;
  return hooks;
}

std::string pdf_producer() {
  // "a.b.c.d" from the program's version resource; "a.b" is what documents show.
  std::string version = platform::sysinfo::file_version(platform::fs::executable_path());
  size_t first = version.find('.');
  size_t second = first == std::string::npos ? std::string::npos : version.find('.', first + 1);
  if (second != std::string::npos) version.resize(second);
  if (version.empty()) version = "1.0";
  return pdf::producer_name(version);
}

}  // namespace vars
