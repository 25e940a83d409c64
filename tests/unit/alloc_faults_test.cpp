// Memory that runs out inside a step: this test binary replaces the global operator new so
// that a test can make one allocation throw std::bad_alloc (the Nth from now, or every one of
// at least some size). Each case runs its step once for every allocation it makes, that one
// failing, and checks that the step either fails with the memory error or does all its work,
// that what was on disk stays whole and that the run goes on. The product has no such hook.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "base/str.h"
#include "engine/step_loop.h"
#include "files/listing.h"
#include "platform/fs.h"
#include "run/log.h"
#include "vars_fixture.h"

namespace {

// 0: no fault; n: the nth allocation from now throws.
std::atomic<long> g_countdown{0};
// Non-zero: every allocation of at least this many bytes throws.
std::atomic<size_t> g_big{0};
std::atomic<bool> g_taken{false};

bool allocation_fails(size_t size) {
  const size_t big = g_big.load(std::memory_order_relaxed);
  if (big && size >= big) return g_taken = true;
  long n = g_countdown.load(std::memory_order_relaxed);
  while (n > 0) {
    if (g_countdown.compare_exchange_weak(n, n - 1)) {
      if (n != 1) return false;
      return g_taken = true;
    }
  }
  return false;
}

void* allocate(size_t size) {
  if (allocation_fails(size)) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

namespace fs = platform::fs;

void arm_countdown(long n) {
  g_taken = false;
  g_countdown = n;
}
void arm_big(size_t bytes) {
  g_taken = false;
  g_big = bytes;
}
bool disarm() {
  g_countdown = 0;
  g_big = 0;
  return g_taken.exchange(false);
}

struct Field {
  const char* name;    // "1".."8", "text" or "options"
  std::string value;   // "@" at the start stands for the scratch folder
};

struct Case {
  const char* label;
  int family;
  const char* action;
  std::vector<Field> fields;
};

class AllocFaultsTest : public VarsFixture {
 protected:
  void SetUp() override {
    VarsFixture::SetUp();
    root_ = fs::temp_folder() + "zelko-alloc-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string why;
    if (fs::is_directory(root_)) files::delete_folder_tree(root_, &why);
    ASSERT_TRUE(fs::create_folders(root_));
  }
  void TearDown() override {
    disarm();
    std::string why;
    files::delete_folder_tree(root_, &why);
    VarsFixture::TearDown();
  }

  std::string where(std::string_view name) const { return root_ + fs::separator() + std::string(name); }

  void lay_out() {
    ASSERT_TRUE(fs::write_file(where("old.txt"), "old contents\r\n"));
    ASSERT_TRUE(fs::write_file(where("big.txt"), std::string(size_t(3) << 20, 'b')));
    ASSERT_TRUE(fs::write_file(where("book.xls"), "old book"));
    ASSERT_NE(vars::write_variable("in", "input text, input text"), 0u);
    ASSERT_NE(vars::write_variable("out", "old output"), 0u);
  }

  struct State {
    std::map<std::string, std::string> files;
    std::string out;
  };

  // The names whose bytes differ between two states of the scratch folder.
  static std::string differing(const State& a, const State& b) {
    std::string names;
    for (const auto& [name, data] : a.files)
      if (!b.files.count(name) || b.files.at(name) != data) names += " " + name;
    for (const auto& [name, data] : b.files)
      if (!a.files.count(name)) names += " +" + name;
    return names;
  }

  std::map<std::string, std::string> files_now() const {
    std::map<std::string, std::string> all;
    std::vector<fs::FolderEntry> entries;
    fs::find_entries(root_, "*", &entries);
    for (const fs::FolderEntry& e : entries) fs::read_file(where(e.name), &all[e.name]);
    return all;
  }

  void add_case(const Case& c) {
    script::Step& s = add(c.action, c.family);
    doc().set(s.output, "Variable");
    doc().set(s.output_target, "%out");
    s.has_output = true;
    for (const Field& f : c.fields) {
      std::string value = f.value;
      if (!value.empty() && value[0] == '@') value = where(value.substr(1));
      std::string_view name = f.name;
      if (name == "text") doc().set(s.text, value);
      else if (name == "options") doc().set(s.options, value);
      else doc().set(s.value[size_t(name[0] - '1')], value);
    }
  }

  State state() const { return {files_now(), variable("out")}; }

  // The step on a fresh layout with allocation number n failing (0: none). Returns whether
  // the fault was taken; *result and *after receive the step's result and what it left.
  bool run_once(const Case& c, long n, int* result, State* after) {
    SetUp();
    lay_out();
    add_case(c);
    run::clear_step_error();
    if (n) arm_countdown(n);
    *result = engine::dispatch_step(kSlot, 0, step(0));
    const bool taken = disarm();
    *after = state();
    return taken;
  }

  // Fails each allocation of the step in turn, until the step makes no more.
  void check_every_allocation(const Case& c) {
    int result = 0;
    State before, done;
    SetUp();
    lay_out();
    before = state();
    TearDown();
    run_once(c, 0, &result, &done);
    const std::string control_error = run::step_error();
    TearDown();
    ASSERT_EQ(result, run::kSuccess) << c.label << ": " << control_error;
    long n = 1;
    for (;; ++n) {
      State after;
      const bool taken = run_once(c, n, &result, &after);
      const std::string error = run::step_error();
      TearDown();
      if (!taken) break;
      const std::string at = str::cat({c.label, ", allocation ", str::num(int32_t(n))});
      if (result == run::kSuccess) {
        // Memory it could do without: the work is done all the same.
        EXPECT_EQ(after.out, done.out) << at;
        EXPECT_TRUE(after.files == done.files) << at << ": these differ from a run without the fault:" << differing(done, after);
        continue;
      }
      EXPECT_EQ(result, run::kFailure) << at;
      EXPECT_TRUE(str::icontains(error, "memory")) << at << ": the error is \"" << error << "\"";
      EXPECT_EQ(after.out, before.out) << at;
      EXPECT_TRUE(after.files == before.files) << at << ": lost, changed or left:" << differing(before, after);
    }
    EXPECT_GT(n, 1) << c.label << " allocates nothing";
  }

  std::string root_;
};

TEST_F(AllocFaultsTest, EachAllocationOfAStepFailsItCleanly) {
  const std::vector<Case> cases = {
      {"read file", 9, "Read File", {{"1", "@old.txt"}}},
      {"text function", 12, "Replace", {{"text", "%in%"}, {"1", "text"}, {"2", "words"}}},
      {"variable write", 16, "Set Variable", {{"text", "a new value of %in%"}}},
      {"field expansion", 9, "Write/Create File", {{"1", "@old.txt"}, {"text", "%in% and %in%"}, {"options", "Erase"}}},
      {"workbook write", 10, "Create Workbook", {{"1", "@book.xls"}, {"text", "a\tb\r\n1\t%in%"}}},
  };
  for (const Case& c : cases) check_every_allocation(c);
}

// A file too big for the memory there is: the step says so and the run goes on to the failure
// mode, which here stops it with the error in the log.
TEST_F(AllocFaultsTest, ABigReadThatFindsNoMemoryFailsTheStepAndTheRunGoesOn) {
  lay_out();
  add_case({"big read", 9, "Read File", {{"1", "@big.txt"}}});
  arm_big(size_t(1) << 20);
  const engine::RunOutcome outcome = engine::run_steps(kSlot, 0);
  EXPECT_TRUE(disarm());
  EXPECT_FALSE(outcome.completed);
  EXPECT_EQ(variable("out"), "old output");
  const std::string log = log_text();
  EXPECT_NE(log.find("[STEP 1]: Read File"), std::string::npos) << log;
  EXPECT_NE(log.find("Insufficient memory available"), std::string::npos) << log;
  EXPECT_NE(log.find("RUN FAILED"), std::string::npos) << log;
  std::string data;
  ASSERT_TRUE(fs::read_file(where("big.txt"), &data));
  EXPECT_EQ(data.size(), size_t(3) << 20);
}

}  // namespace
