// "Create Adobe PDF": a text written as a PDF document by lib/pdf, the step's fields giving the
// file, the font, the margins, the page and the document's title and author.
#include "actions/pdf/pdf.h"

#include "base/str.h"
#include "files/files.h"
#include "lib/pdf/pdf.h"
#include "run/log.h"
#include "run/run.h"
#include "run/shell.h"
#include "script/documents.h"
#include "vars/formula.h"
#include "vars/writers.h"

namespace actions::pdf {

namespace {

using engine::StepCall;

int create_pdf(const StepCall& call);

constexpr engine::ActionRow kActions[] = {
    {"Create Adobe PDF", create_pdf},
};

// A length in inches: the field expanded and worked out as a formula ("8.5", "11 - 2").
double inches(const StepCall& call, int field) { return vars::EvaluateFormula(call.value(field)); }

int create_pdf(const StepCall& call) {
  ::pdf::Request r;
  std::string found;
  files::find_file(call.value(1), script::document(call.slot).path, &found);
  r.path = files::clean_path(found);
  r.text = call.has("No Variable Expansion") ? std::string(call.step.text) : call.text();
  r.font = std::string(call.step.value[1]);  // a font name is used as typed
  r.size = call.value(3);
  r.side_margin = inches(call, 4);
  r.top_margin = inches(call, 5);
  r.page_width = inches(call, 6);
  r.page_height = inches(call, 7);
  r.title = call.value(8);
  r.author = call.expand(call.step.data);
  r.options = std::string(call.step.options);
  r.producer = vars::pdf_producer();
  shell::set_status(0, " Creating PDF...");
  ::pdf::Summary summary;
  std::string error;
  bool written = ::pdf::create(r, &summary, &error, [](uint32_t page, uint32_t) {
    shell::set_status(0, str::cat({" PDF Page: ", str::unum(page)}));
  });
  shell::set_status(0, "");
  if (!written) return call.fail(error);
  std::string note = ::pdf::cut_warning(summary);
  if (!note.empty()) run::log_line("    WARNING: " + note);
  return run::kSuccess;
}

}  // namespace

int handle(const StepCall& call) { return engine::dispatch_by_name(call, kActions, engine::not_available_yet); }

}  // namespace actions::pdf
