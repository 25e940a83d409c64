// What the worksheet and PDF writers get from the program: for worksheets its own reading of
// date texts, the screen font's character width and the run log for notes; for PDF documents
// the producer's name with the program's version. Used by the workbook and PDF actions and by
// the step output destinations that write those files.
#pragma once

#include <string>

#include "lib/sheet/sheet.h"

namespace vars {

// Dates are read as the date functions read them (the locale's order, this year by default);
// numbers are left to the writer, which reads "$1,234.50" itself.
sheet::Hooks workbook_hooks();

// "Zelko Studio® a.b" with the major and minor version of the running program.
std::string pdf_producer();

}  // namespace vars
