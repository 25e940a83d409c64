// zelkoc: packs a script into a copy of the runner, gets the script of a compiled executable
// back, and checks a script by loading it exactly as the runner does.
//
// OS-independent: it works on files only, so the same source builds zelkoc and zelkoc.exe.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/str.h"
#include "platform/dialog.h"
#include "platform/fs.h"
#include "script/compress.h"
#include "script/documents.h"
#include "script/packed.h"
#include "script/reader.h"
#include "tools/zelkoc/lint.h"
#include "tools/zelkoc/reference.h"

namespace {

// The exit codes that main returns; error and usage_error both return kError, so a command can end
// with return error(...) in one line.
constexpr int kClean = 0;
constexpr int kWarnings = 1;  // check: only warnings
constexpr int kError = 2;     // check: errors found; any command: could not do its work

constexpr std::string_view kUsage =
    "usage: zelkoc list [FAMILY]\n"
    "       zelkoc describe ACTION\n"
    "       zelkoc pack SCRIPT -o OUTPUT.exe [--runner RUNNER.exe] [--embed N=FILE ...]\n"
    "       zelkoc unpack COMPILED.exe -o SCRIPT\n"
    "       zelkoc check [-v] [--format=json] SCRIPT|COMPILED.exe\n"
    "\n"
    "list      every action by family (or of one family: its number, name or page name),\n"
    "          marking those whose work is not available yet\n"
    "describe  an action's entry of the reference: what it does, its fields, how it fails,\n"
    "          an example\n"
    "pack      writes a copy of the runner that carries the script (default runner: zelko.exe\n"
    "          beside zelkoc, else build/win32/zelko.exe); --embed N=FILE carries FILE as the\n"
    "          embedded package file number N that steps name with <embedded_ID_1>N</...>\n"
    "unpack    writes the script that a compiled executable carries\n"
    "check     loads the script as the runner does and reports each problem with its file,\n"
    "          line and column; -v lists each step, --format=json prints the findings as JSON.\n"
    "          Exit code 0 when it is clean, 1 with warnings only, 2 with errors.\n"
    "\n"
    "Errors (missing file, not a script, runner not a program, bad usage) exit with 2.\n";

// Writes the text unchanged to stdout, adding no line end; every caller supplies its own "\n".
void out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Prefixes "zelkoc: " and sends the line to stderr; report_embedded also uses it for warnings and
// ignores the returned kError, so those warnings do not stop packing.
int error(std::string_view text) {
  std::string line = "zelkoc: " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return kError;
}

// Prints the reason and then the whole usage text, both to stderr.
int usage_error(std::string_view text) {
  error(text);
  std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
  return kError;
}

// Filled by parse for pack, unpack and check; after a successful parse, files holds exactly one
// name.
struct Args {
  std::string command;
  std::vector<std::string> files;
  std::string output;
  std::string runner;
  std::vector<std::string> embeds;  // "N=FILE"
  bool verbose = false;
  bool json = false;
};

// Options take their value from the next argument.
bool parse(int argc, char** argv, Args* args, std::string* why) {
  // The comma expression stores the reason and then yields false.
  if (argc < 2) return *why = "no command", false;
  args->command = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string_view a = argv[i];
    // Both options take the next argument; a repeated option overwrites the earlier value.
    if (a == "-o" || a == "--runner") {
      if (i + 1 >= argc) return *why = std::string(a) + " needs a file name", false;
      (a == "-o" ? args->output : args->runner) = argv[++i];
    } else if (a == "--embed") {
      if (i + 1 >= argc) return *why = "--embed needs N=FILE", false;
      args->embeds.emplace_back(argv[++i]);
    } else if (a == "-v" || a == "--verbose") {
      args->verbose = true;
    } else if (a == "--format=json") {
      args->json = true;
    } else if (a == "--format=text") {
      args->json = false;
    } else if (a.size() > 1 && a[0] == '-') {
      return *why = "unknown option " + std::string(a), false;
    } else {
      args->files.emplace_back(a);
    }
  }
  // list and describe never reach parse, because main handles them first and joins their free
  // words.
  if (args->files.size() != 1) return *why = "give exactly one input file", false;
  return true;
}

bool read(const std::string& path, std::string* bytes) {
  std::string why;
  if (platform::fs::read_file(path, bytes, &why)) return true;
  error("cannot read " + path + ": " + why);
  return false;
}

bool write(const std::string& path, std::string_view bytes) {
  std::string why;
  if (platform::fs::write_file(path, bytes, &why)) return true;
  error("cannot write " + path + ": " + why);
  return false;
}

// Keeps the trailing separator so that callers can append a file name: "C:\tools\zelkoc.exe" gives
// "C:\tools\". A path with no separator gives "", which makes candidates relative to the working
// folder.
std::string folder_of(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// zelko.exe beside this program, else the Windows build of the source tree (seen from the
// working folder, or from a sibling build folder of this program).
std::string default_runner(std::string* tried) {
  // Candidates are tried in order, and the first one that exists and is not a directory wins;
  // tried collects each rejected path, comma-separated, for the "no runner found" message.
  const std::string here = folder_of(platform::fs::executable_path());
  for (const std::string& candidate :
       {here + "zelko.exe", std::string("build/win32/zelko.exe"), here + "../win32/zelko.exe"}) {
    if (platform::fs::exists(candidate) && !platform::fs::is_directory(candidate)) return candidate;
    *tried += (tried->empty() ? "" : ", ") + candidate;
  }
  return {};
}

// True only when an embedded block reads back and its text looks like a script; pack uses it to
// refuse a runner that was already packed.
bool carries_script(std::string_view image) {
  std::string text;
  return packed::embedded_script(image, &text) && script::looks_like_script(packed::as_text(text));
}

// The files of --embed N=FILE, read.
bool embedded_files(const Args& args, std::vector<packed::PackageFile>* files) {
  // Only digits are allowed before the first '=', and at most five of them. "7=logo.png" gives id
  // 7 and path "logo.png", and everything after that first '=' is the path.
  for (const std::string& spec : args.embeds) {
    size_t eq = spec.find('=');
    std::string number = spec.substr(0, eq == std::string::npos ? 0 : eq);
    if (eq == std::string::npos || number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
        number.size() > 5) {
      error("--embed " + spec + ": give N=FILE with N a number from 1 to 65535");
      return false;
    }
    packed::PackageFile f;
    f.id = std::stoi(number);
    if (!read(spec.substr(eq + 1), &f.data)) return false;
    files->push_back(std::move(f));
  }
  return true;
}

// The embedded file numbers the script's steps name.
std::vector<int> referenced_files(const std::string& script_path) {
  std::vector<int> ids;
  // The runner's loader may raise message boxes; this hook answers each one with OK, so no dialog
  // appears, and the previous hook is restored afterwards.
  auto previous = platform::dialog::set_message_hook(
      [](std::string_view, std::string_view, platform::dialog::Icon, platform::dialog::Buttons) {
        return int(platform::dialog::kIdOk);
      });
  // Loads into document slot 0; if loading fails, no ids come back and report_embedded then calls
  // every carried file unused. An id of 0 means the step names no file.
  if (script::open_document(script_path, 0)) {
    for (int i = 0; i < script::document(0).step_count(); ++i)
      for (int32_t id : script::step_at(0, i)->embedded)
        if (id != 0) ids.push_back(id);
  }
  platform::dialog::set_message_hook(std::move(previous));
  return ids;
}

// Says which numbers the steps name that are not carried, and which carried ones no step names.
void report_embedded(const std::string& script_path, const std::vector<packed::PackageFile>& files) {
  // An id that several steps name appears several times in named.
  std::vector<int> named = referenced_files(script_path);
  for (int id : named) {
    bool carried = false;
    for (const packed::PackageFile& f : files) carried = carried || f.id == id;
    if (!carried) error("warning: a step names embedded file " + str::num(id) + ", which is not given with --embed");
  }
  for (const packed::PackageFile& f : files) {
    bool used = false;
    for (int id : named) used = used || id == f.id;
    if (!used) error("warning: no step names embedded file " + str::num(f.id));
  }
}

// Checks the script, then the runner; appends the package files first and the compressed script
// last; reads both back; and only then writes the output, so a failed read-back leaves no file
// behind.
int pack(const Args& args) {
  if (args.output.empty()) return usage_error("pack needs -o OUTPUT.exe");
  const std::string& script_path = args.files[0];
  std::string script;
  if (!read(script_path, &script)) return kError;
  // A compiled executable given as the script is refused, because its bytes would be packed as if
  // they were text.
  if (packed::starts_as_executable(script))
    return error(script_path + " is a compiled executable, not a script; unpack it first");
  if (!script::looks_like_script(packed::as_text(script)))
    return error(script_path + " is not a script: it holds no <action>, <Zelko> or <OrlenDesk> element");

  std::string runner_path = args.runner, tried;
  if (runner_path.empty()) runner_path = default_runner(&tried);
  if (runner_path.empty()) return error("no runner found (tried " + tried + "); name one with --runner");
  // Compares the path strings as given, so only an identical spelling is caught.
  if (runner_path == args.output) return error("the output would overwrite the runner " + runner_path);
  std::string runner, why;
  if (!read(runner_path, &runner)) return kError;
  if (!packed::is_runner_executable(runner, &why))
    return error(runner_path + " is not a PE executable: " + why);
  if (carries_script(runner))
    return error(runner_path + " already carries a script; use the plain runner");

  std::vector<packed::PackageFile> files;
  if (!embedded_files(args, &files)) return kError;
  if (!files.empty()) {
    report_embedded(script_path, files);
    std::string with_files;
    // append_package_files builds a new image, and the swap makes runner that enlarged image.
    if (!packed::append_package_files(runner, files, &with_files, &why)) return error(why);
    runner.swap(with_files);
  }
  const std::string compiled = packed::append_block(runner, compress::compress(script));
  std::string back;
  // The round trip must give back exactly the original, uncompressed bytes.
  if (!packed::embedded_script(compiled, &back) || back != script)
    return error("internal error: the packed script does not read back unchanged");
  for (const packed::PackageFile& f : files) {
    std::string carried;
    // Serves byte ranges from the in-memory image the way a file read would. Writing the test as
    // size > size - offset avoids the overflow that offset + size could cause.
    auto read_at = [&compiled](uint64_t offset, size_t size, std::string* bytes) {
      if (offset > compiled.size() || size > compiled.size() - offset) return false;
      bytes->assign(compiled, size_t(offset), size);
      return true;
    };
    // Each --embed file must be found by its id and must match the bytes that were read from disk.
    if (!packed::find_package_file(compiled.size(), read_at, f.id, &carried) || carried != f.data)
      return error("internal error: embedded file " + str::num(f.id) + " does not read back unchanged");
  }
  if (!write(args.output, compiled)) return kError;
  out("packed " + script_path + " (" + str::unum(script.size()) + " bytes) with " + runner_path +
      " into " + args.output + " (" + str::unum(compiled.size()) + " bytes");
  if (!files.empty()) out(", " + str::num(int(files.size())) + " embedded files");
  out(")\n");
  return kClean;
}

int unpack(const Args& args) {
  if (args.output.empty()) return usage_error("unpack needs -o SCRIPT");
  const std::string& path = args.files[0];
  std::string image, text;
  if (!read(path, &image)) return kError;
  if (!packed::starts_as_executable(image)) return error(path + " is not a compiled executable");
  // The text is written as extracted, with no as_text conversion.
  if (!packed::embedded_script(image, &text)) return error(path + " carries no readable script");
  if (!write(args.output, text)) return kError;
  out("unpacked " + str::unum(text.size()) + " bytes from " + path + " into " + args.output + "\n");
  return kClean;
}

struct Box {
  std::string text;
  std::string title;
};

// Turns line breaks into single spaces and drops any break that starts the text or follows a
// space. For example, "a\r\nb" gives "a b": '\r' becomes a space, and '\n' is then skipped.
std::string one_line(std::string_view text) {
  std::string line;
  for (char c : text) {
    bool is_break = c == '\r' || c == '\n';
    if (is_break && (line.empty() || line.back() == ' ')) continue;
    line.push_back(is_break ? ' ' : c);
  }
  return line;
}

// The text of a script file or of the script a compiled executable carries; empty when there
// is none.
std::string script_text_of(const std::string& bytes) {
  // A non-executable is returned as raw bytes; an executable without a readable script gives "",
  // which the checker then sees as an empty text.
  if (!packed::starts_as_executable(bytes)) return bytes;
  std::string text;
  if (!packed::embedded_script(bytes, &text)) return {};
  return std::string(packed::as_text(text));
}

// The runner's own load: its message boxes (file not a script, empty action tag ...).
std::vector<Box> load_messages(const std::string& path, bool* loaded) {
  std::vector<Box> boxes;
  auto previous = platform::dialog::set_message_hook(
      [&boxes](std::string_view text, std::string_view title, platform::dialog::Icon, platform::dialog::Buttons) {
        boxes.push_back({std::string(text), std::string(title)});
        return int(platform::dialog::kIdOk);
      });
  *loaded = script::open_document(path, 0) != 0;
  platform::dialog::set_message_hook(std::move(previous));
  return boxes;
}

// Runs two passes over one file: the runner's own loader, reached through the path and yielding
// its message boxes, and the lint checker, run over the text.
int check(const Args& args) {
  const std::string& path = args.files[0];
  std::string bytes, why;
  // Reading the file first gives a plain error when it is unreadable, before either pass runs.
  if (!platform::fs::read_file(path, &bytes, &why)) return error(path + " could not be loaded: " + why);
  bool loaded = false;
  std::vector<Box> boxes = load_messages(path, &loaded);
  // An empty action tag is the checker's own finding; every other box is the runner's word.
  std::erase_if(boxes, [](const Box& b) { return str::istarts_with(b.text, "Empty <action> tag in step #"); });
  lint::Report report = lint::check_script(script_text_of(bytes));

  if (args.json) {
    // JSON holds only the lint findings; load messages and the summary are left out, but they
    // still count towards the exit code.
    out(lint::findings_json(path, report));
  } else {
    for (const Box& box : boxes) out(path + ": load message [" + box.title + "]: " + one_line(box.text) + "\n");
    for (const lint::Finding& f : report.findings) out(lint::format_finding(path, f));
    if (args.verbose)
      for (const lint::CheckedStep& s : report.steps)
        out("step " + str::num(s.number) + ": " + s.action + (s.family ? " (family " + str::num(s.family) + ")" : " (unknown)") + "\n");
    std::string summary = path + ": " + str::num(int(report.steps.size())) + " steps";
    if (report.errors()) summary += ", " + str::num(report.errors()) + " errors";
    if (report.warnings()) summary += ", " + str::num(report.warnings()) + " warnings";
    if (report.steps.empty()) summary += " (the runner reports an empty file)";
    out(summary + "\n");
  }
  // The result is kError when the loader failed, a load message remains or lint found an error. It
  // is kWarnings for warnings only or for a script with no steps, and kClean otherwise.
  if (!loaded || !boxes.empty() || report.errors() > 0) return kError;
  if (report.warnings() > 0 || report.steps.empty()) return kWarnings;
  return kClean;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    out(kUsage);
    return kClean;
  }
  // The words after "list" are joined with single spaces, so "zelkoc list File Tools" asks for
  // "File Tools".
  if (argc >= 2 && std::string_view(argv[1]) == "list") {
    std::string wanted;
    for (int i = 2; i < argc; ++i) wanted += (i > 2 ? " " : "") + std::string(argv[i]);
    std::string text = reference::list(wanted);
    if (text.empty()) return error("no family '" + wanted + "'; zelkoc list shows them all");
    out(text);
    return kClean;
  }
  if (argc >= 2 && std::string_view(argv[1]) == "describe") {
    std::string name;
    for (int i = 2; i < argc; ++i) name += (i > 2 ? " " : "") + std::string(argv[i]);
    if (name.empty()) return usage_error("describe needs an action name");
    std::string text = reference::describe(name);
    if (!text.empty()) {
      out(text);
      return kClean;
    }
    // When no page has an entry, a nonzero family means the catalogue knows the name but no page
    // describes it.
    script::ActionName known = script::resolve_action_name(name);
    if (known.family != 0) return error("'" + known.name + "' is not available yet: its work is not part of the program");
    std::string hint;
    // With the near names x and y, hint grows to "; did you mean 'x' or 'y", and the closing "'?"
    // is added below.
    for (const std::string& n : lint::nearest_actions(name)) hint += (hint.empty() ? "; did you mean '" : "' or '") + n;
    return error("unknown action '" + name + "'" + (hint.empty() ? "" : hint + "'?"));
  }
  Args args;
  std::string why;
  // Parse failures print the reason followed by the usage text.
  if (!parse(argc, argv, &args, &why)) return usage_error(why);
  if (args.command == "pack") return pack(args);
  if (args.command == "unpack") return unpack(args);
  if (args.command == "check") return check(args);
  return usage_error("unknown command " + args.command);
}
