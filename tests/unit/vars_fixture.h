// Steps of a document in memory with their run log (run_fixture.h), the user variables under a
// key of their own, and capture of message boxes and of the debugger output.
#pragma once

#include <string>
#include <vector>

#include "store/registry.h"
#include "store/settings.h"
#include "platform/debug.h"
#include "platform/dialog.h"
#include "run_fixture.h"
#include "vars/store.h"

class VarsFixture : public RunFixture {
 protected:
  struct Box {
    std::string text, title;
  };

  void SetUp() override {
    RunFixture::SetUp();
    // The user registry key moves the variables (and every setting) out of the user's own.
    settings::config().user_registry_key = "ZelkoVarsTest";
    vars::delete_all_variables();
    vars::free_all_text_registers();
    platform::dialog::set_message_hook([this](std::string_view text, std::string_view title,
                                              platform::dialog::Icon, platform::dialog::Buttons) {
      boxes.push_back({std::string(text), std::string(title)});
      return answer;
    });
    platform::debug::set_sink([this](std::string_view text) { debug_texts.emplace_back(text); });
  }

  void TearDown() override {
    platform::dialog::set_message_hook(nullptr);
    platform::debug::set_sink(nullptr);
    vars::delete_all_variables();
    vars::free_all_text_registers();
    registry::remove_key("SOFTWARE\\ZelkoVarsTest");
    settings::config().user_registry_key.clear();
    RunFixture::TearDown();
  }

  // A step of the system family whose result goes to kind / target.
  static script::Step& with_output(std::string_view action, std::string_view kind,
                                   std::string_view target, std::string_view text = {}) {
    script::Step& s = add(action, 16, text);
    doc().set(s.output, kind);
    doc().set(s.output_target, target);
    s.has_output = true;
    return s;
  }

  static std::string variable(std::string_view name) {
    std::string value;
    vars::read_variable(name, &value);
    return value;
  }

  std::vector<Box> boxes;
  int answer = platform::dialog::kIdOk;
  std::vector<std::string> debug_texts;
};
