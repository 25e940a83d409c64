// Steps whose system calls fail: each case makes one call of the platform layer fail (a file
// that cannot be opened, a disk that fills half way, a rename, a delete, the registry, the
// clipboard, a program's start) and checks that the step fails with a clear error, that what
// was on disk before is still there whole, and that the run log records the failure.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/str.h"
#include "engine/step_loop.h"
#include "files/listing.h"
#include "files/paths.h"
#include "platform/clipboard.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "run/log.h"
#include "store/registry.h"
#include "vars_fixture.h"

namespace {

namespace fs = platform::fs;
namespace preg = platform::registry;
namespace clip = platform::clipboard;
namespace proc = platform::process;

constexpr const char* kKey = "HKEY_CURRENT_USER\\Software\\ZelkoFaultsTest";
constexpr const char* kOldClip = "old clipboard text";

std::string reg(std::string_view rest) { return str::cat({kKey, "\\", rest}); }

using Inject = std::function<void()>;
Inject file_fault(fs::Fault f) {
  return [f] { fs::inject_fault(f); };
}
// Several file faults at once, each for some calls after some that go through: what a step
// that tries another way after a failure meets.
struct FilePlan {
  fs::Fault fault;
  int calls = 1;  // platform::kUntilWithdrawn: every call until the case ends
  int after = 0;
};
Inject file_faults(std::vector<FilePlan> plans) {
  return [plans] {
    for (const FilePlan& p : plans) fs::inject_fault(p.fault, p.calls, p.after);
  };
}
Inject registry_fault(preg::Fault f) {
  return [f] { preg::inject_fault(f); };
}
Inject clipboard_fault(clip::Fault f) {
  return [f] { clip::inject_fault(f); };
}
Inject start_fault() {
  return [] { proc::inject_fault(proc::Fault::kEveryStart); };
}

struct Field {
  const char* name;  // "1".."8", "text" or "options"
  std::string value;  // "@" at the start stands for the scratch folder
};

// One step made to fail by one injected fault.
struct Case {
  const char* label;
  int family;
  const char* action;
  std::vector<Field> fields;
  Inject inject;
  const char* named;       // a part the step error must hold (the file, key or reason)
  bool may_grow = false;   // an append: earlier contents stay as the file's beginning
  const char* leaves = nullptr;  // a place ("@...") the step may leave files in; the error names it
};

class FaultsTest : public VarsFixture {
 protected:
  void SetUp() override {
    VarsFixture::SetUp();
    root_ = fs::temp_folder() + "zelko-faults-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string why;
    if (fs::is_directory(root_)) files::delete_folder_tree(root_, &why);
    ASSERT_TRUE(fs::create_folders(root_));
    registry::remove_key(kKey);
  }
  void TearDown() override {
    withdraw_faults();
    std::string why;
    files::delete_folder_tree(root_, &why);
    registry::remove_key(kKey);
    VarsFixture::TearDown();
  }

  static void withdraw_faults() {
    fs::inject_fault(fs::Fault::kNone);
    preg::inject_fault(preg::Fault::kNone);
    clip::inject_fault(clip::Fault::kNone);
    proc::inject_fault(proc::Fault::kNone);
  }

  std::string where(std::string_view rest) const {
    std::string path = root_ + fs::separator();
    for (char c : rest) path.push_back(c == '/' ? fs::separator() : c);
    return path;
  }
  std::string put(std::string_view rest, std::string_view data) const {
    std::string path = where(rest);
    fs::create_folders(std::string(files::folder_part(path)));
    EXPECT_TRUE(fs::write_file(path, data));
    return path;
  }

  // What every case starts from: files, registry values, an INI file and the clipboard.
  void lay_out() {
    put("old.txt", "old contents\r\nsecond line\r\n");
    put("src.txt", "source contents");
    put("dst.txt", "destination contents");
    put("sub/inside.txt", "inside");
    put("sub/two.txt", "two");
    put("sub/deep/three.txt", "three");
    put("keep/mine.txt", "mine");
    put("s.ini", "[S]\r\nk=old\r\n");
    put("book.xls", "");
    put("doc.pdf", "%PDF-1.4 old document");
    ASSERT_NE(registry::write(reg("V"), registry::kSz, "old value"), 0u);
    ASSERT_NE(registry::write(reg("K\\inner"), registry::kSz, "inner value"), 0u);
    ASSERT_TRUE(clip::set_text(kOldClip));
    ASSERT_NE(vars::write_variable("out", "old output"), 0u);
  }

  // Every file below the scratch folder with its bytes.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> all;
    std::vector<std::string> folders = {root_};
    while (!folders.empty()) {
      std::string folder = folders.back();
      folders.pop_back();
      std::vector<fs::FolderEntry> entries;
      fs::find_entries(folder, "*", &entries);
      for (const fs::FolderEntry& e : entries) {
        std::string path = folder + fs::separator() + e.name;
        if (e.folder) {
          folders.push_back(path);
          all[path + fs::separator()] = "";
        } else {
          fs::read_file(path, &all[path]);
        }
      }
    }
    return all;
  }

  // Adds the case's step to the document (its result goes to %out).
  script::Step& add_case(const Case& c) {
    script::Step& s = add(c.action, c.family);
    doc().set(s.output, "Variable");
    doc().set(s.output_target, "%out");
    for (const Field& f : c.fields) {
      std::string value = f.value;
      if (!value.empty() && value[0] == '@') value = where(value.substr(1));
      std::string_view name = f.name;
      if (name == "text") doc().set(s.text, value);
      else if (name == "options") doc().set(s.options, value);
      else doc().set(s.value[size_t(name[0] - '1')], value);
    }
    return s;
  }

  // Runs the case as one step; checks the failure, its error and that nothing was lost.
  // Returns the step error.
  std::string check_case(const Case& c) {
    lay_out();
    const std::map<std::string, std::string> before = snapshot();
    add_case(c);
    const int index = doc().step_count() - 1;
    run::clear_step_error();
    c.inject();
    const int result = engine::dispatch_step(kSlot, index, step(index));
    withdraw_faults();
    const std::string error = run::step_error();
    EXPECT_EQ(result, run::kFailure) << c.label;
    EXPECT_NE(error.find(c.named), std::string::npos) << c.label << ": the error is \"" << error << "\"";

    const std::map<std::string, std::string> after = snapshot();
    std::string left_in;
    if (c.leaves) {
      left_in = where(std::string(c.leaves).substr(1));
      EXPECT_NE(error.find(left_in), std::string::npos) << c.label << ": the error does not name " << left_in;
    }
    auto may_leave = [&](const std::string& path) { return c.leaves && path.compare(0, left_in.size(), left_in) == 0; };
    for (const auto& [path, data] : before) {
      auto now = after.find(path);
      if (may_leave(path)) {
        continue;
      } else if (now == after.end()) {
        ADD_FAILURE() << c.label << ": " << path << " is gone";
      } else if (c.may_grow ? now->second.compare(0, data.size(), data) != 0 : now->second != data) {
        ADD_FAILURE() << c.label << ": " << path << " holds \"" << now->second << "\", was \"" << data << "\"";
      }
    }
    for (const auto& [path, data] : after)
      EXPECT_TRUE(before.count(path) || may_leave(path)) << c.label << ": " << path << " was left behind";
    std::string value;
    EXPECT_TRUE(registry::read(reg("V"), &value) && value == "old value") << c.label << ": " << value;
    EXPECT_TRUE(registry::read(reg("K\\inner"), &value) && value == "inner value") << c.label << ": " << value;
    std::string text;
    EXPECT_TRUE(clip::get_text(&text));
    EXPECT_EQ(text, kOldClip) << c.label;
    EXPECT_EQ(variable("out"), "old output") << c.label;
    return error;
  }

  // Runs the case through the step loop with no failure mode: the run stops and its log holds
  // the step, its error and the end of the run.
  void check_through_run(const Case& c, const std::string& error) {
    SetUp();
    lay_out();
    add_case(c);
    c.inject();
    const engine::RunOutcome outcome = engine::run_steps(kSlot, 0);
    withdraw_faults();
    EXPECT_FALSE(outcome.completed) << c.label;
    const std::string log = log_text();
    std::string shown = error;
    str::replace_all(shown, "%", "");
    EXPECT_NE(log.find(str::cat({"[STEP 1]: ", c.action})), std::string::npos) << c.label << "\n" << log;
    EXPECT_NE(log.find(shown), std::string::npos) << c.label << "\n" << log;
    EXPECT_NE(log.find("RUN FAILED"), std::string::npos) << c.label << "\n" << log;
  }

  // Without the fault the step succeeds: the fault is what makes it fail.
  void check_control(const Case& c) {
    lay_out();
    add_case(c);
    const int index = doc().step_count() - 1;
    run::clear_step_error();
    EXPECT_EQ(engine::dispatch_step(kSlot, index, step(index)), run::kSuccess)
        << c.label << " without the fault: " << run::step_error();
  }

  // Each case on a fresh layout, with and without its fault; one of them (in_run) also through
  // the step loop, where the run log's own first line must not take the fault.
  void check_table(const std::vector<Case>& cases, size_t in_run = 0) {
    std::string first_error;
    for (const Case& c : cases) {
      SetUp();
      check_control(c);
      TearDown();
      SetUp();
      std::string error = check_case(c);
      if (&c == &cases[in_run]) first_error = error;
      TearDown();
    }
    check_through_run(cases[in_run], first_error);
  }

  std::string root_;
};

TEST_F(FaultsTest, FilesAndFolders) {
  using F = fs::Fault;
  const std::vector<Case> cases = {
      {"write, erase: open", 9, "Write/Create File", {{"1", "@old.txt"}, {"options", "Erase"}, {"text", "new"}},
       file_fault(F::kOpen), "old.txt"},
      {"write, erase: disk full", 9, "Write/Create File", {{"1", "@old.txt"}, {"options", "Erase"}, {"text", "new"}},
       file_fault(F::kWrite), "old.txt"},
      {"write, erase: replace", 9, "Write/Create File", {{"1", "@old.txt"}, {"options", "Erase"}, {"text", "new"}},
       file_fault(F::kRename), "old.txt"},
      {"write, append: open", 9, "Write/Create File", {{"1", "@old.txt"}, {"2", "-1"}, {"text", "more"}},
       file_fault(F::kOpen), "old.txt"},
      {"write, append: disk full", 9, "Write/Create File", {{"1", "@old.txt"}, {"2", "-1"}, {"text", "more"}},
       file_fault(F::kWrite), "old.txt", true},
      {"copy: open", 9, "Copy File", {{"1", "@src.txt"}, {"text", "@dst.txt"}}, file_fault(F::kOpen), "src.txt"},
      {"copy: read", 9, "Copy File", {{"1", "@src.txt"}, {"text", "@dst.txt"}}, file_fault(F::kRead), "src.txt"},
      {"copy: disk full", 9, "Copy File", {{"1", "@src.txt"}, {"text", "@dst.txt"}}, file_fault(F::kWrite), "src.txt"},
      {"copy: replace", 9, "Copy File", {{"1", "@src.txt"}, {"text", "@dst.txt"}}, file_fault(F::kRename), "src.txt"},
      {"delete: delete", 9, "Delete File", {{"1", "@old.txt"}}, file_fault(F::kDelete), "old.txt"},
      {"read: open", 9, "Read File", {{"1", "@old.txt"}}, file_fault(F::kOpen), "old.txt"},
      {"read: read", 9, "Read File", {{"1", "@old.txt"}}, file_fault(F::kRead), "old.txt"},
  };
  check_table(cases, 2);  // the replace
}

// Steps that try another way when a call fails (a move copies, a folder delete clears the
// read-only mark and tries again) meet faults that stay: the source stays whole, and a copy
// that failed part way is taken away again or named in the error.
TEST_F(FaultsTest, MovesAndFolderStepsThatTryAnotherWay) {
  using F = fs::Fault;
  constexpr int kAll = platform::kUntilWithdrawn;
  const std::vector<Case> cases = {
      {"move file: every rename refused", 9, "Move/Rename File", {{"1", "@src.txt"}, {"text", "@moved.txt"}},
       file_faults({{F::kRename, kAll}}), "src.txt"},
      {"move file onto a file: every rename refused", 9, "Move/Rename File",
       {{"1", "@src.txt"}, {"text", "@dst.txt"}}, file_faults({{F::kRename, kAll}}), "src.txt"},
      {"move file: rename refused, the copy cannot open", 9, "Move/Rename File",
       {{"1", "@src.txt"}, {"text", "@moved.txt"}}, file_faults({{F::kRename}, {F::kOpen}}), "src.txt"},
      {"move file: rename refused, the copy fills the disk", 9, "Move/Rename File",
       {{"1", "@src.txt"}, {"text", "@moved.txt"}}, file_faults({{F::kRename}, {F::kWrite}}), "src.txt"},
      {"move file: copied, the source cannot be deleted", 9, "Move/Rename File",
       {{"1", "@src.txt"}, {"text", "@moved.txt"}}, file_faults({{F::kRename}, {F::kDelete, kAll}}), "src.txt",
       false, "@moved.txt"},
      {"delete folder: every delete refused", 9, "Delete Folder", {{"1", "@sub"}},
       file_faults({{F::kDelete, kAll}}), "sub"},
      {"delete folder: the read-only retry refused too", 9, "Delete Folder", {{"1", "@sub"}},
       file_faults({{F::kDelete, 3}}), "sub"},
      {"copy folder: the first file cannot open", 9, "Copy Folder", {{"1", "@sub"}, {"text", "@copy"}},
       file_faults({{F::kOpen}}), "sub"},
      {"copy folder: the disk fills at the second file", 9, "Copy Folder", {{"1", "@sub"}, {"text", "@copy"}},
       file_faults({{F::kWrite, 1, 1}}), "sub"},
      {"copy folder: the third file cannot be put in place", 9, "Copy Folder",
       {{"1", "@sub"}, {"text", "@copy"}}, file_faults({{F::kRename, 1, 2}}), "sub"},
      {"copy folder into a folder: the disk fills at the second file", 9, "Copy Folder",
       {{"1", "@sub"}, {"text", "@keep"}}, file_faults({{F::kWrite, 1, 1}}), "sub", false, "@keep"},
      {"move folder: every rename refused", 9, "Move/Rename Folder", {{"1", "@sub"}, {"text", "@moved"}},
       file_faults({{F::kRename, kAll}}), "the source was kept"},
      {"move folder: the copy fills the disk at the second file", 9, "Move/Rename Folder",
       {{"1", "@sub"}, {"text", "@moved"}}, file_faults({{F::kRename}, {F::kWrite, 1, 1}}), "the source was kept"},
      {"move folder: copied, the source cannot be deleted", 9, "Move/Rename Folder",
       {{"1", "@sub"}, {"text", "@moved"}}, file_faults({{F::kRename}, {F::kDelete, kAll}}), "could not delete",
       false, "@moved"},
  };
  check_table(cases, 5);  // the folder delete: the log's own lines take no delete fault
}

// A fault that stays for a number of calls ends after them: a folder delete refused twice
// gets through on its retry, and the calls after the failing ones go through.
TEST_F(FaultsTest, AFaultForSomeCallsEndsAfterThem) {
  lay_out();
  add_case({"delete folder", 9, "Delete Folder", {{"1", "@sub/deep"}}, nullptr, ""});
  fs::inject_fault(fs::Fault::kDelete, 2);
  EXPECT_EQ(engine::dispatch_step(kSlot, 0, step(0)), run::kSuccess) << run::step_error();
  EXPECT_FALSE(fs::exists(where("sub/deep")));
  EXPECT_TRUE(fs::remove_file(where("sub/two.txt")));  // the fault is spent

  fs::inject_fault(fs::Fault::kRead, 1, 1);  // the second read fails
  std::string data;
  EXPECT_TRUE(fs::read_file(where("src.txt"), &data));
  EXPECT_FALSE(fs::read_file(where("src.txt"), &data));
  EXPECT_TRUE(fs::read_file(where("src.txt"), &data));
  fs::inject_fault(fs::Fault::kRead, platform::kUntilWithdrawn);
  fs::inject_fault(fs::Fault::kOpen, platform::kUntilWithdrawn);
  EXPECT_FALSE(fs::read_file(where("src.txt"), &data));
  EXPECT_FALSE(fs::read_file(where("src.txt"), &data));
  fs::inject_fault(fs::Fault::kNone);  // withdraws both
  EXPECT_TRUE(fs::read_file(where("src.txt"), &data));
  EXPECT_EQ(data, "source contents");
}

TEST_F(FaultsTest, RegistryAndIni) {
  using R = preg::Fault;
  using F = fs::Fault;
  const std::vector<Case> cases = {
      {"write: set", 12, "Write Registry", {{"1", reg("V")}, {"text", "new"}}, registry_fault(R::kSet), "V"},
      {"write: open", 12, "Write Registry", {{"1", reg("V")}, {"text", "new"}}, registry_fault(R::kOpen), "V"},
      {"read: query", 12, "Read Registry", {{"1", reg("V")}}, registry_fault(R::kQuery), "Registry"},
      {"read: open", 12, "Read Registry", {{"1", reg("V")}}, registry_fault(R::kOpen), "Registry"},
      {"delete value: delete", 12, "Delete Registry", {{"1", reg("V")}}, registry_fault(R::kDelete), "V"},
      {"delete key: delete", 12, "Delete Registry", {{"1", reg("K")}}, registry_fault(R::kDelete), "K"},
      {"write INI: open", 12, "Write INI Data", {{"1", "@s.ini"}, {"2", "S"}, {"3", "k"}, {"text", "new"}},
       file_fault(F::kOpen), "s.ini"},
      {"write INI: disk full", 12, "Write INI Data", {{"1", "@s.ini"}, {"2", "S"}, {"3", "k"}, {"text", "new"}},
       file_fault(F::kWrite), "s.ini"},
      {"delete INI key: disk full", 12, "Delete INI Data",
       {{"1", "@s.ini"}, {"2", "S"}, {"3", "k"}, {"options", "Key"}}, file_fault(F::kWrite), "s.ini"},
  };
  check_table(cases);
}

TEST_F(FaultsTest, ClipboardAndVariables) {
  using C = clip::Fault;
  const std::vector<Case> cases = {
      {"set clipboard: open", 16, "Set Clipboard Text", {{"text", "new"}}, clipboard_fault(C::kOpen), "clipboard"},
      {"set clipboard: set", 16, "Set Clipboard Text", {{"text", "new"}}, clipboard_fault(C::kSet), "clipboard"},
      {"clear clipboard: set", 16, "Clear Clipboard", {}, clipboard_fault(C::kSet), "clipboard"},
  };
  check_table(cases);
}

TEST_F(FaultsTest, ProgramsStart) {
  const std::string command = str::cat({"\"", fs::executable_path(), "\" --gtest_list_tests"});
  const std::vector<Case> cases = {
      {"start: start", 2, "Start", {{"text", command}}, start_fault(), "zelko_tests"},
      {"start, wait: start", 2, "Start", {{"text", command}, {"options", "Wait"}}, start_fault(), "zelko_tests"},
  };
  check_table(cases);
}

TEST_F(FaultsTest, WorkbookFileWriter) {
  using F = fs::Fault;
  const std::vector<Case> cases = {
      {"create workbook: open", 10, "Create Workbook", {{"1", "@book.xls"}, {"text", "a\tb\r\n1\t2"}},
       file_fault(F::kOpen), "book.xls"},
      {"create workbook: disk full", 10, "Create Workbook", {{"1", "@book.xls"}, {"text", "a\tb\r\n1\t2"}},
       file_fault(F::kWrite), "book.xls"},
      {"create workbook: replace", 10, "Create Workbook", {{"1", "@book.xls"}, {"text", "a\tb\r\n1\t2"}},
       file_fault(F::kRename), "book.xls"},
  };
  check_table(cases, 2);  // the replace
}

TEST_F(FaultsTest, PdfWriter) {
  using F = fs::Fault;
  const std::vector<Case> cases = {
      {"create PDF: open", 9, "Create Adobe PDF", {{"1", "@doc.pdf"}, {"text", "Hello"}}, file_fault(F::kOpen),
       "doc.pdf"},
      {"create PDF: disk full", 9, "Create Adobe PDF", {{"1", "@doc.pdf"}, {"text", "Hello"}}, file_fault(F::kWrite),
       "doc.pdf"},
      {"create PDF: replace", 9, "Create Adobe PDF", {{"1", "@doc.pdf"}, {"text", "Hello"}}, file_fault(F::kRename),
       "doc.pdf"},
  };
  check_table(cases, 2);  // the replace
}

// A variable that cannot be stored does not fail the step: the run log says so and the variable
// keeps its earlier value.
TEST_F(FaultsTest, AVariableThatCannotBeStoredIsLoggedAndKeepsItsValue) {
  ASSERT_NE(vars::write_variable("out", "old output"), 0u);
  script::Step& s = with_output("Set Variable", "Variable", "out", "new");
  (void)s;
  preg::inject_fault(preg::Fault::kSet);
  EXPECT_EQ(engine::dispatch_step(kSlot, 0, step(0)), run::kSuccess);
  withdraw_faults();
  EXPECT_EQ(variable("out"), "old output");
  EXPECT_NE(log_text().find("ERROR saving 3 byte(s) to variable out"), std::string::npos) << log_text();
}

// The run log is appended to line by line: a line that cannot be written is lost alone, and the
// lines before it stay as they were.
TEST_F(FaultsTest, RunLogKeepsWhatItHadWhenALineCannotBeWritten) {
  run::log_line("first line");
  const std::string before = log_text();
  ASSERT_EQ(before, "first line\r\n");
  fs::inject_fault(fs::Fault::kOpen);
  run::log_line("not written");
  EXPECT_EQ(log_text(), before);
  fs::inject_fault(fs::Fault::kWrite);
  run::log_line("half written on a full disk");
  EXPECT_EQ(log_text().compare(0, before.size(), before), 0) << log_text();
  run::log_line("after");
  const std::string after = log_text();
  EXPECT_EQ(after.substr(after.size() - 7), "after\r\n");
}

}  // namespace
