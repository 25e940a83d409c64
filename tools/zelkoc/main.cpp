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

namespace {

constexpr int kClean = 0;
constexpr int kProblems = 1;
constexpr int kError = 2;

constexpr std::string_view kUsage =
    "usage: zelkoc pack SCRIPT -o OUTPUT.exe [--runner RUNNER.exe] [--embed N=FILE ...]\n"
    "       zelkoc unpack COMPILED.exe -o SCRIPT\n"
    "       zelkoc check [-v] SCRIPT|COMPILED.exe\n"
    "\n"
    "pack    writes a copy of the runner that carries the script (default runner: zelko.exe\n"
    "        beside zelkoc, else build/win32/zelko.exe); --embed N=FILE carries FILE as the\n"
    "        embedded package file number N that steps name with <embedded_ID_1>N</...>\n"
    "unpack  writes the script that a compiled executable carries\n"
    "check   loads the script as the runner does and reports unknown actions, empty action\n"
    "        tags, the step count and every load message; -v lists each step.\n"
    "        Exit code 0 when it loads cleanly, 1 when it loads with problems.\n"
    "\n"
    "Errors (missing file, not a script, runner not a program, bad usage) exit with 2.\n";

void out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

int error(std::string_view text) {
  std::string line = "zelkoc: " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return kError;
}

int usage_error(std::string_view text) {
  error(text);
  std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
  return kError;
}

struct Args {
  std::string command;
  std::vector<std::string> files;
  std::string output;
  std::string runner;
  std::vector<std::string> embeds;  // "N=FILE"
  bool verbose = false;
};

// Options take their value from the next argument.
bool parse(int argc, char** argv, Args* args, std::string* why) {
  if (argc < 2) return *why = "no command", false;
  args->command = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "-o" || a == "--runner") {
      if (i + 1 >= argc) return *why = std::string(a) + " needs a file name", false;
      (a == "-o" ? args->output : args->runner) = argv[++i];
    } else if (a == "--embed") {
      if (i + 1 >= argc) return *why = "--embed needs N=FILE", false;
      args->embeds.emplace_back(argv[++i]);
    } else if (a == "-v" || a == "--verbose") {
      args->verbose = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return *why = "unknown option " + std::string(a), false;
    } else {
      args->files.emplace_back(a);
    }
  }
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

std::string folder_of(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// zelko.exe beside this program, else the Windows build of the source tree (seen from the
// working folder, or from a sibling build folder of this program).
std::string default_runner(std::string* tried) {
  const std::string here = folder_of(platform::fs::executable_path());
  for (const std::string& candidate :
       {here + "zelko.exe", std::string("build/win32/zelko.exe"), here + "../win32/zelko.exe"}) {
    if (platform::fs::exists(candidate) && !platform::fs::is_directory(candidate)) return candidate;
    *tried += (tried->empty() ? "" : ", ") + candidate;
  }
  return {};
}

bool carries_script(std::string_view image) {
  std::string text;
  return packed::embedded_script(image, &text) && script::looks_like_script(packed::as_text(text));
}

// The files of --embed N=FILE, read.
bool embedded_files(const Args& args, std::vector<packed::PackageFile>* files) {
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
  auto previous = platform::dialog::set_message_hook(
      [](std::string_view, std::string_view, platform::dialog::Icon, platform::dialog::Buttons) {
        return int(platform::dialog::kIdOk);
      });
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

int pack(const Args& args) {
  if (args.output.empty()) return usage_error("pack needs -o OUTPUT.exe");
  const std::string& script_path = args.files[0];
  std::string script;
  if (!read(script_path, &script)) return kError;
  if (packed::starts_as_executable(script))
    return error(script_path + " is a compiled executable, not a script; unpack it first");
  if (!script::looks_like_script(packed::as_text(script)))
    return error(script_path + " is not a script: it holds no <action>, <Zelko> or <OrlenDesk> element");

  std::string runner_path = args.runner, tried;
  if (runner_path.empty()) runner_path = default_runner(&tried);
  if (runner_path.empty()) return error("no runner found (tried " + tried + "); name one with --runner");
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
    if (!packed::append_package_files(runner, files, &with_files, &why)) return error(why);
    runner.swap(with_files);
  }
  const std::string compiled = packed::append_block(runner, compress::compress(script));
  std::string back;
  if (!packed::embedded_script(compiled, &back) || back != script)
    return error("internal error: the packed script does not read back unchanged");
  for (const packed::PackageFile& f : files) {
    std::string carried;
    auto read_at = [&compiled](uint64_t offset, size_t size, std::string* bytes) {
      if (offset > compiled.size() || size > compiled.size() - offset) return false;
      bytes->assign(compiled, size_t(offset), size);
      return true;
    };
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
  if (!packed::embedded_script(image, &text)) return error(path + " carries no readable script");
  if (!write(args.output, text)) return kError;
  out("unpacked " + str::unum(text.size()) + " bytes from " + path + " into " + args.output + "\n");
  return kClean;
}

struct Box {
  std::string text;
  std::string title;
};

std::string one_line(std::string_view text) {
  std::string line;
  for (char c : text) {
    bool is_break = c == '\r' || c == '\n';
    if (is_break && (line.empty() || line.back() == ' ')) continue;
    line.push_back(is_break ? ' ' : c);
  }
  return line;
}

// The reader's stop at an empty action tag is a step problem; every other box is reported as
// the runner would show it.
void report_box(const Box& box) {
  constexpr std::string_view kEmptyAction = "Empty <action> tag in step #";
  if (str::istarts_with(box.text, kEmptyAction)) {
    int step = str::leading_number(box.text.substr(kEmptyAction.size()));
    out("step " + str::num(step) + ": empty <action> tag; the runner stops loading here\n");
    return;
  }
  out("load message [" + box.title + "]: " + one_line(box.text) + "\n");
}

int report_steps(const std::string& path, bool verbose) {
  int unknown = 0;
  const int count = script::document(0).step_count();
  for (int i = 0; i < count; ++i) {
    const script::Step& step = *script::step_at(0, i);
    const std::string n = str::num(i + 1), family = str::num(step.family);
    if (step.family == 0) {
      ++unknown;
      out("step " + n + ": unknown action \"" + std::string(step.action) + "\"\n");
    } else if (verbose) {
      out("step " + n + ": " + std::string(step.action) + " (family " + family + ")\n");
    }
  }
  out(path + ": " + str::num(count) + " steps");
  if (unknown) out(", " + str::num(unknown) + " unknown actions");
  if (count == 0) out(" (the runner reports an empty file)");
  out("\n");
  return unknown;
}

int check(const Args& args) {
  const std::string& path = args.files[0];
  std::vector<Box> boxes;
  auto previous = platform::dialog::set_message_hook(
      [&boxes](std::string_view text, std::string_view title, platform::dialog::Icon,
               platform::dialog::Buttons) {
        boxes.push_back({std::string(text), std::string(title)});
        return int(platform::dialog::kIdOk);
      });
  const int opened = script::open_document(path, 0);
  platform::dialog::set_message_hook(std::move(previous));

  for (const Box& box : boxes) report_box(box);
  if (opened == 0) return error(path + " could not be loaded");
  const int unknown = report_steps(path, args.verbose);
  const bool clean = boxes.empty() && unknown == 0 && script::document(0).step_count() > 0;
  return clean ? kClean : kProblems;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    out(kUsage);
    return kClean;
  }
  Args args;
  std::string why;
  if (!parse(argc, argv, &args, &why)) return usage_error(why);
  if (args.command == "pack") return pack(args);
  if (args.command == "unpack") return unpack(args);
  if (args.command == "check") return check(args);
  return usage_error("unknown command " + args.command);
}
