// A document slot with a small script built in memory, and the run log in a file of its own.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/dispatch.h"
#include "engine/failure.h"
#include "run/log.h"
#include "run/run.h"
#include "platform/dialog.h"
#include "platform/fs.h"
#include "script/documents.h"

// Where message boxes are real windows, a box that no hook takes waits for a user.
inline bool boxes_are_windows() { return platform::fs::separator() == '\\'; }

class RunFixture : public ::testing::Test {
 protected:
  static constexpr int kSlot = 6;

  void SetUp() override {
    log_path_ = platform::fs::temp_folder() + "zelko_engine_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    platform::fs::remove_file(log_path_);
    run::use_log_file(log_path_);
    run::set_log_level(1);
    run::clear_stop();
    run::clear_step_error();
    engine::reset_failure_state();
    engine::reset_failure_boxes();
    script::free_document(kSlot);
    doc().path = "C:\\Scripts\\Task.zks";
    doc().run_repeats = 0;
    doc().inter_step_delay = 0;
    // Boxes are recorded and answered at once (OK, or Yes where there is a choice).
    boxes_.clear();
    platform::dialog::set_message_hook([this](std::string_view text, std::string_view title,
                                              platform::dialog::Icon, platform::dialog::Buttons buttons) {
      boxes_.push_back(std::string(title) + "|" + std::string(text));
      bool yes_no = buttons == platform::dialog::kYesNo || buttons == platform::dialog::kYesNoCancel;
      return yes_no ? platform::dialog::kIdYes : platform::dialog::kIdOk;
    });
  }

  void TearDown() override {
    platform::dialog::set_message_hook(nullptr);
    for (int f = 1; f <= 16; ++f) engine::replace_family_handler(f, nullptr);
    run::set_log_level(0);
    run::clear_stop();
    script::free_document(kSlot);
    platform::fs::remove_file(log_path_);
  }

  static script::Document& doc() { return script::document(kSlot); }

  // Appends a step; fields are set afterwards with doc().set(step.field, text).
  static script::Step& add(std::string_view action, int family, std::string_view text = {}) {
    script::Step s;
    doc().set(s.action, action);
    doc().set(s.text, text);
    s.family = family;
    doc().steps.push_back(s);
    return doc().steps.back();
  }
  static script::Step& step(int index) { return doc().steps[size_t(index)]; }

  // The log's lines (without their CR LF), time stamps made "hh:mm:ss".
  std::vector<std::string> log_lines() const {
    std::string data;
    platform::fs::read_file(log_path_, &data);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < data.size()) {
      size_t end = data.find("\r\n", at);
      if (end == std::string::npos) end = data.size();
      lines.push_back(mask(data.substr(at, end - at)));
      at = end + 2;
    }
    return lines;
  }
  std::string log_text() const {
    std::string data;
    platform::fs::read_file(log_path_, &data);
    return data;
  }

  static std::string mask(const std::string& line) {
    static const std::regex clock(R"(\d{1,2}:\d\d:\d\d(\.\d{4})?)");
    return std::regex_replace(line, clock, "hh:mm:ss");
  }

  std::string log_path_;
  std::vector<std::string> boxes_;  // "title|text" of each box shown
};
