// The waits: what each poll tests (typed text, idleness, dates, file checksums), the Run-key
// entry of "Wait for Restart", and whole waits run through the engine. The waits that need no
// desktop (files, folders, dates) run everywhere; without a main window the waiting thread
// polls by itself, here with the intervals cut short.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "actions/waits/checks.h"
#include "actions/waits/polled.h"
#include "actions/waits/restart.h"
#include "engine/dispatch.h"
#include "platform/clipboard.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "run/run.h"
#include "store/registry.h"
#include "vars_fixture.h"

namespace {

using namespace actions::waits;

TEST(WaitChecks, KindAndIntervalsFollowTheActionName) {
  struct Case {
    const char* action;
    Kind kind;
    uint32_t first, next;
  } cases[] = {
      {"Wait for File", Kind::kFile, 1000, 3000},         {"Wait for Folder", Kind::kFolder, 1000, 3000},
      {"Wait for Typed Text", Kind::kTyped, 250, 10},     {"Wait for Idle", Kind::kIdle, 1000, 3000},
      {"Wait for Date/Time", Kind::kDateTime, 1000, 60000}, {"Wait for Clipboard", Kind::kClipboard, 1000, 3000},
      {"Wait for Pixel", Kind::kScreen, 1000, 3000},      {"Wait for Image", Kind::kScreen, 1000, 3000},
      {"Wait for Window", Kind::kWindow, 1000, 1000},     {"Wait for Screen Saver", Kind::kSaver, 1000, 3000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kind_of(c.action), c.kind) << c.action;
    EXPECT_EQ(first_poll_ms(c.kind), c.first) << c.action;
    EXPECT_EQ(next_poll_ms(c.kind), c.next) << c.action;
  }
  EXPECT_EQ(date_poll_ms(59000), 59500u);
  EXPECT_EQ(date_poll_ms(60000), 60000u);
  EXPECT_EQ(date_poll_ms(3600000), 60000u);
}

TEST(WaitChecks, Crc32OfIeee) {
  EXPECT_EQ(crc32(""), 0u);
  EXPECT_EQ(crc32("abc"), 891568578u);
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
}

// A keyboard that the test presses; characters are the key codes in lower case.
struct Keys {
  std::set<int> down;
  std::function<bool(int)> state() {
    return [this](int vk) { return down.count(vk) > 0; };
  }
};

int plain_char(int vk) { return vk >= 'A' && vk <= 'Z' ? vk + 32 : vk; }

TEST(WaitChecks, TypedTextMatchesTheNewestKeys) {
  TypedText t;
  t.start("abc", false, false, false);
  Keys k;
  auto press = [&](int vk) {
    k.down.insert(vk);
    bool met = t.poll(k.state(), plain_char);
    k.down.erase(vk);
    t.poll(k.state(), plain_char);  // the key going up is a poll of its own
    return met;
  };
  EXPECT_FALSE(press('X'));
  EXPECT_FALSE(press('A'));
  EXPECT_FALSE(press('B'));
  EXPECT_TRUE(press('C'));
  EXPECT_EQ(t.typed(), "cbax");
  // Shift and the lock keys are not characters; one key change is taken per poll.
  t.start("ab", false, false, false);
  k.down = {16, 'A', 'B'};
  EXPECT_FALSE(t.poll(k.state(), plain_char));
  EXPECT_EQ(t.typed(), "a");
  EXPECT_TRUE(t.poll(k.state(), plain_char));
  // Upper-case text needs upper-case characters.
  t.start("AB", false, false, false);
  k.down.clear();
  EXPECT_FALSE(press('A') || press('B'));
  EXPECT_TRUE(counts_for_typing('A') && counts_for_typing(13) && counts_for_typing(32));
  for (int vk : {1, 2, 4, 16, 17, 18, 20, 27, 144, 145, 160, 161, 255}) EXPECT_FALSE(counts_for_typing(vk)) << vk;
}

TEST(WaitChecks, IdleAfterTheTimeWithoutAChange) {
  IdleWatch w;
  DesktopState s{10, 20, "Editor", false};
  EXPECT_FALSE(w.poll(s, 1000, 5000));  // the first look only notes the state
  EXPECT_FALSE(w.poll(s, 6000, 5000));  // exactly the time: not yet
  EXPECT_TRUE(w.poll(s, 6001, 5000));
  DesktopState moved{11, 20, "Editor", false};
  EXPECT_FALSE(w.poll(moved, 7000, 5000));
  EXPECT_FALSE(w.poll(moved, 11000, 5000));
  DesktopState key = moved;
  key.key_down = true;
  EXPECT_FALSE(w.poll(key, 13000, 5000));  // a key restarts the time, even with nothing else new
  EXPECT_FALSE(w.poll(moved, 17000, 5000));
  EXPECT_TRUE(w.poll(moved, 18001, 5000));
  DesktopState retitled{11, 20, "Editor - changed", false};
  EXPECT_FALSE(w.poll(retitled, 30000, 5000));
}

TEST(WaitChecks, DateAndTimeToWaitFor) {
  vars::Moment now{2024, 3, 9, 14, 30, 15, 500};
  vars::Moment target;
  ASSERT_TRUE(wait_target("", "14:31", now, &target));
  EXPECT_EQ(target.year, 2024);
  EXPECT_EQ(target.day, 9);
  EXPECT_EQ(target.hour, 14);
  EXPECT_EQ(target.minute, 31);
  EXPECT_EQ(target.second, 0);
  EXPECT_EQ(ms_until(now, target), 45000);  // the milliseconds of now do not count
  EXPECT_EQ(remaining_line("14:31", 45000), "    \"14:31\" Duration Remaining: 45 seconds");
  ASSERT_TRUE(wait_target("", "", now, &target));  // no time: midnight, long passed
  EXPECT_LT(ms_until(now, target), 0);
  EXPECT_EQ(reached_line("x", now, target), "    \"x\" Done!  Final Comparison: 2024-03-09 14:30:15 --> 2024-03-09 00:00:00");
  EXPECT_FALSE(wait_target("", "25:99", now, &target));
}

TEST(Restart, EntryAndCommand) {
  EXPECT_EQ(restart_entry_path("C:\\Scripts\\Nightly.zks"),
            "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\Nightly.zks");
  EXPECT_EQ(restart_command("C:\\Zelko\\Zelko.exe", "C:\\S\\a.zks", 4), "\"C:\\Zelko\\Zelko.exe\" -r \"C:\\S\\a.zks\" -s 4");
  EXPECT_EQ(restart_command("C:\\Tasks\\Task.exe", "C:\\S\\a.ZKM", 1), "\"C:\\Tasks\\Task.exe\" -r \"C:\\S\\a.ZKM\" -s 1");
  EXPECT_EQ(restart_command("C:\\Tasks\\Task.exe", "C:\\Tasks\\Task.exe", 12), "\"C:\\Tasks\\Task.exe\" -s 12");
}

// ---------------------------------------------------------------------------------------
// Whole waits

class WaitSteps : public VarsFixture {
 protected:
  void SetUp() override {
    VarsFixture::SetUp();
    cap_poll_interval_for_tests(20);
    folder_ = platform::fs::temp_folder() + "zelko_waits_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    for (auto& t : helpers_) t.join();
    cap_poll_interval_for_tests(0);
    std::filesystem::remove_all(folder_);
    VarsFixture::TearDown();
  }

  std::string path(std::string_view name) const { return folder_ + platform::fs::separator() + std::string(name); }

  int run(std::string_view action, std::string_view text, std::string_view options, std::string_view timeout,
          std::string_view value1 = {}) {
    script::free_document(kSlot);
    script::Step& s = add(action, 7, text);
    doc().set(s.options, options);
    doc().set(s.timeout, timeout);
    doc().set(s.value[0], value1);
    s.run_count = 1;
    run::clear_step_error();
    return engine::dispatch_step(kSlot, 0, *script::step_at(kSlot, 0));
  }

  // Does something on another thread a moment from now.
  void later(int ms, std::function<void()> what) {
    helpers_.emplace_back([ms, what] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      what();
    });
  }

  std::string folder_;
  std::vector<std::thread> helpers_;
};

TEST_F(WaitSteps, FileAppearsGoesAndChanges) {
  std::string file = path("report.txt");
  EXPECT_EQ(run("Wait for File", file, "Exist", "0.3"), run::kFailure);
  EXPECT_GE(step(0).run_count, 2) << "each poll counts";
  later(100, [file] { platform::fs::write_file(file, "first"); });
  EXPECT_EQ(run("Wait for File", file, "Exist", "20"), run::kSuccess);
  EXPECT_EQ(run("Wait for File", path("rep*.txt"), "Exist", "5"), run::kSuccess);
  EXPECT_EQ(run("Wait for File", folder_, "Exist", "0.2"), run::kFailure) << "a folder is no file";
  // Changed: the same size with other bytes is a change too.
  later(150, [file] { platform::fs::write_file(file, "fir5t"); });
  EXPECT_EQ(run("Wait for File", file, "", "20"), run::kSuccess);
  EXPECT_EQ(run("Wait for File", file, "", "0.2"), run::kFailure);
  later(100, [file] { platform::fs::remove_file(file); });
  EXPECT_EQ(run("Wait for File", file, "Not Exist", "20"), run::kSuccess);
}

TEST_F(WaitSteps, FolderAppearsAndChanges) {
  std::string sub = path("incoming");
  later(100, [sub] { platform::fs::create_folders(sub); });
  EXPECT_EQ(run("Wait for Folder", sub, "Exist", "20"), run::kSuccess);
  EXPECT_EQ(run("Wait for Folder", sub, "Not Exist", "0.2"), run::kFailure);
  // A change anywhere below the folder, seen by the watcher. Wine's folder watch does not
  // report changes inside the folders below, so the Windows build changes the folder itself.
  // When the watcher starts is up to the machine: new files keep coming until the wait ends.
  std::string deeper = sub + platform::fs::separator() + "deeper" + platform::fs::separator();
  platform::fs::create_folders(deeper);
  if (platform::fs::separator() == '\\') deeper = sub + platform::fs::separator();
  auto seen = std::make_shared<std::atomic<bool>>(false);
  later(100, [deeper, seen] {
    for (int n = 0; n < 400 && !*seen; ++n) {
      platform::fs::write_file(deeper + "new" + std::to_string(n) + ".txt", "x");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  EXPECT_EQ(run("Wait for Folder", sub, "", "20"), run::kSuccess);
  *seen = true;
  // A folder that is missing at first counts as changed once it is there.
  std::string later_folder = path("later");
  later(100, [later_folder] { platform::fs::create_folders(later_folder); });
  EXPECT_EQ(run("Wait for Folder", later_folder, "", "20"), run::kSuccess);
  EXPECT_EQ(run("Wait for Folder", path("never"), "", "0.2"), run::kFailure);
}

TEST_F(WaitSteps, DateAndTimeReachedOrNot) {
  EXPECT_EQ(run("Wait for Date/Time", "00:00:00", "", "5"), run::kSuccess);
  EXPECT_NE(log_text().find("\"00:00:00\" Done!  Final Comparison: "), std::string::npos) << log_text();
  EXPECT_EQ(run("Wait for Date/Time", "10:00", "", "0.3", "2999-01-01"), run::kFailure);
  EXPECT_NE(log_text().find("\"2999-01-01 10:00\" Duration Remaining: "), std::string::npos) << log_text();
  EXPECT_EQ(run("Wait for Date/Time", "10:00", "", "1", "2024-13-45"), run::kFailure);
  EXPECT_EQ(run::step_error(), "Invalid date or time \"2024-13-45 10:00\"");
}

TEST_F(WaitSteps, AStopEndsAWaitWithoutTimeOut) {
  later(150, [] { run::request_stop(); });
  EXPECT_EQ(run("Wait for File", path("never.txt"), "Exist", "0"), run::kFailure);
  EXPECT_TRUE(run::stop_requested());
  run::clear_stop();
}

TEST_F(WaitSteps, WaitsOnTheDesktopNeedOne) {
  if (platform::window::available()) {
    // Without any option a mouse wait has nothing to watch.
    EXPECT_EQ(run("Wait for Mouse", "", "", "0.5"), run::kFailure);
    EXPECT_NE(run::step_error().find("Nothing to wait for"), std::string::npos);
    platform::clipboard::set_text("the awaited text");
    EXPECT_EQ(run("Wait for Clipboard", "AWAITED", "Partial", "5"), run::kSuccess);
    EXPECT_EQ(run("Wait for Clipboard", "AWAITED", "Exact", "0.2"), run::kFailure);
    EXPECT_EQ(run("Wait for Clipboard", "", "Empty", "0.2"), run::kFailure);
    return;
  }
  for (std::string_view action : {"Wait for Keypress", "Wait for Mouse", "Wait for Typed Text", "Wait for Window",
                                  "Wait for Pixel", "Wait for Image", "Wait for Clipboard", "Wait for Screen Saver",
                                  "Wait for Idle"}) {
    EXPECT_EQ(run(action, "x", "Open", "1", "Open"), run::kFailure) << action;
    EXPECT_EQ(run::step_error(), "'" + std::string(action) + "' needs a desktop, which this platform does not have");
    EXPECT_TRUE(run::step_fault());
  }
}

TEST_F(WaitSteps, RestartWritesItsEntryThenTakesItAway) {
  doc().path = folder_ + platform::fs::separator() + "ZelkoWaitsTest.zks";
  std::string entry = restart_entry_path(doc().path);
  registry::remove(entry);
  // The first time the entry is written and the run stops, to go on after the restart.
  script::free_document(kSlot);
  doc().path = folder_ + platform::fs::separator() + "ZelkoWaitsTest.zks";
  script::Step& s = add("Wait for Restart", 7);
  doc().set(s.options, "Temp");
  add("Comment", 16);
  EXPECT_EQ(engine::dispatch_step(kSlot, 0, step(0)), run::kStop);
  std::string command;
  ASSERT_TRUE(registry::read(entry, &command));
  EXPECT_NE(command.find(" -s 1"), std::string::npos) << command;
  EXPECT_NE(log_text().find("    Script will be launched next time Windows is started [" + command + "]"),
            std::string::npos);
  // Started again by the entry: a temporary entry goes, and the wait is over.
  EXPECT_EQ(engine::dispatch_step(kSlot, 0, step(0)), run::kSuccess);
  EXPECT_FALSE(registry::read(entry, &command));
  // "Remove" takes it away whatever the rest.
  registry::write(entry, registry::kSz, "x");
  doc().set(step(0).options, "Remove");
  EXPECT_EQ(engine::dispatch_step(kSlot, 0, step(0)), run::kSuccess);
  EXPECT_FALSE(registry::read(entry, &command));
  EXPECT_NE(log_text().find("    Successfully removed restart entry for \"ZelkoWaitsTest.zks\""), std::string::npos);
}

}  // namespace
