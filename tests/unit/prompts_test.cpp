// Messages, prompts, the custom dialog and popups: the text rules apart from any window, and
// the handlers run through the engine with a test answering in place of the user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/prompts/rules.h"
#include "engine/dispatch.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/prompt.h"
#include "vars/dates.h"
#include "vars/expand.h"
#include "vars/textutil.h"
#include "vars_fixture.h"

namespace {

namespace ap = actions::prompts;
namespace pp = platform::prompt;

// ---- Text rules

TEST(PromptRules, LongMessagesAreCutAndMarked) {
  // Text of up to 4095 characters is unchanged. From 4096 on it is cut to 3840 characters and the
  // marker is added, so even 10 MiB ends 3840 plus kTruncated.size() long.
  EXPECT_EQ(ap::message_text(std::string(4095, 'a')), std::string(4095, 'a'));
  std::string cut = ap::message_text(std::string(4096, 'b'));
  EXPECT_EQ(cut, std::string(3840, 'b') + "<<MESSAGE TRUNCATED>>");
  EXPECT_EQ(ap::message_text(std::string(10 << 20, 'c')).size(), 3840 + ap::kTruncated.size());
}

TEST(PromptRules, CommandNamesByNumber) {
  // Ids 1 to 9 have names. 0, 10 and other numbers such as 1176 give empty text.
  const char* names[] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No", "Close", "Help", ""};
  for (int id = 0; id <= 10; ++id) EXPECT_EQ(ap::command_name(id), names[id]) << id;
  EXPECT_EQ(ap::command_name(1176), "");
}

TEST(PromptRules, ShortOneLinePromptsStartOnTheSecondLine) {
  // A single-line prompt gets a leading CR LF unless the second argument is true. Text with a line
  // break, or of 55 characters, stays as given, and 5000 characters are cut to 259.
  EXPECT_EQ(ap::prompt_text("Your name?", false), "\r\nYour name?");
  EXPECT_EQ(ap::prompt_text("Your name?", true), "Your name?");
  EXPECT_EQ(ap::prompt_text("Line one\nLine two", false), "Line one\nLine two");
  std::string long_one(55, 'x');
  EXPECT_EQ(ap::prompt_text(long_one, false), long_one);
  EXPECT_EQ(ap::prompt_text(std::string(5000, 'y'), false), std::string(259, 'y'));
}

TEST(PromptRules, ListSeparatorsAndItems) {
  // The prompt is the text before the first separator, and the items follow it. Empty items are
  // dropped, and empty text gives an empty prompt and no items.
  struct Case {
    const char* text;
    const char* prompt;
    std::vector<std::string> items;
  } cases[] = {
      {"Pick one;red;green;blue", "Pick one", {"red", "green", "blue"}},
      {"Choose,x,y", "Choose", {"x", "y"}},
      {"Prompt\r\nfirst\r\nsecond", "Prompt", {"first", "second"}},
      {"Prompt\rfirst\rsecond", "Prompt", {"first", "second"}},
      // ";" wins over line breaks when it occurs twice; the breaks inside items become blanks.
      {"P;a\tb;c\nd", "P", {"a b", "c d"}},
      // One ";" and nothing else twice: ";" after all.
      {"Only;one", "Only", {"one"}},
      {"a,b;c", "a,b", {"c"}},
      {"Empty items;;x;;", "Empty items", {"x"}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    ap::ListText list = ap::split_list(c.text);
    EXPECT_EQ(list.prompt, c.prompt) << c.text;
    EXPECT_EQ(list.items, c.items) << c.text;
  }
}

TEST(PromptRules, AHundredThousandItems) {
  // 100000 items keep their order and none is lost.
  std::string text = "Pick";
  for (int i = 0; i < 100000; ++i) text += ";item" + std::to_string(i);
  ap::ListText list = ap::split_list(text);
  ASSERT_EQ(list.items.size(), 100000u);
  EXPECT_EQ(list.items.back(), "item99999");
}

TEST(PromptRules, FileFilters) {
  // The pattern comes from the parentheses, and "All Files (*.*)" is added after it unless the
  // pattern is already *.*. Text with no pattern gives only the all-files entry.
  auto filters = ap::file_filters("Text Files (*.txt)");
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].description, "Text Files (*.txt)");
  EXPECT_EQ(filters[0].pattern, "*.txt");
  EXPECT_EQ(filters[1].description, "All Files (*.*)");
  EXPECT_EQ(filters[1].pattern, "*.*");
  filters = ap::file_filters("Everything (*.*)");
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0].pattern, "*.*");
  filters = ap::file_filters("Pictures (*.bmp;*.png)");
  EXPECT_EQ(filters[0].pattern, "*.bmp;*.png");
  for (const char* plain : {"", "no pattern"}) {
    filters = ap::file_filters(plain);
    ASSERT_EQ(filters.size(), 1u) << plain;
    EXPECT_EQ(filters[0].description, "All Files (*.*)");
  }
}

TEST(PromptRules, DrivesAndProgress) {
  // drive_of keeps "C:" and drops the label after it.
  EXPECT_EQ(ap::drive_of("C:  [System]"), "C:");
  EXPECT_EQ(ap::drive_of("D:"), "D:");
  struct Case {
    const char* text;
    int percent;
  } cases[] = {{"50% Complete", 50}, {"Copying: 75 %", 75}, {"7 5%", 7}, {"no mark", 0}, {"%", 0}, {"x%y 20%", 0}};
  for (const Case& c : cases) EXPECT_EQ(ap::progress_percent(c.text), c.percent) << c.text;
}

TEST(PromptRules, RowKindsByWord) {
  // Words match ignoring case. CHECKBOX and LISTBOX give check and list rows, "FileEdit" gives an
  // edit row, and an empty or unknown word gives kNone.
  struct Case {
    const char* word;
    pp::RowKind kind;
  } cases[] = {
      {"EDIT", pp::RowKind::kEdit},       {"password", pp::RowKind::kPassword}, {"Label", pp::RowKind::kLabel},
      {"FILE", pp::RowKind::kFile},       {"Folder", pp::RowKind::kFolder},     {"CHECKBOX", pp::RowKind::kCheck},
      {"button", pp::RowKind::kButton},   {"LISTBOX", pp::RowKind::kList},      {"LINK", pp::RowKind::kLink},
      {"FileEdit", pp::RowKind::kEdit},   {"", pp::RowKind::kNone},             {"Dropdown", pp::RowKind::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(ap::row_kind(c.word), c.kind) << c.word;
}

// Leaves text as given, so build_rows is tested apart from any variable expansion.
ap::Expander identity() {
  return [](std::string_view s) { return std::string(s); };
}

TEST(PromptRules, SampleDialogRowsAndAnswer) {
  // Rows take the '|' pieces of the text in order, and defaults take the ';' pieces. The button
  // row takes the third, empty default, the list row takes "green", and the link row takes none.
  // The answer joins one field per row: the edit value, "checked" or "false", the button's and
  // link's text, and the list value, with an edit value cut to 254 characters.
  ap::FormSource source;
  const char* kinds[] = {"EDIT", "CHECKBOX", "BUTTON", "LIST", "LINK"};
  for (int r = 0; r < 5; ++r) source.kinds[r] = kinds[r];
  source.text = "Name:|Remember me|Go|Colour;red;green;blue|<a href=\"http://example.com/\">Example</a>";
  source.defaults = "Ann;checked;;green";
  source.has_defaults = true;
  pp::CustomForm form;
  ap::build_rows(source, identity(), &form);
  EXPECT_EQ(form.rows[0].text, "Name:");
  EXPECT_EQ(form.rows[0].value, "Ann");
  EXPECT_TRUE(form.rows[1].checked);
  EXPECT_EQ(form.rows[2].text, "Go");
  EXPECT_EQ(form.rows[3].text, "Colour");
  EXPECT_EQ(form.rows[3].items, (std::vector<std::string>{"red", "green", "blue"}));
  EXPECT_EQ(form.rows[3].value, "green");
  EXPECT_EQ(form.rows[4].text, "Example");
  EXPECT_EQ(form.rows[4].link_target, "http://example.com/");
  EXPECT_EQ(ap::form_answer(form), "Ann;checked;Go;green;Example");
  form.rows[1].checked = false;
  form.rows[0].value = std::string(300, 'n');
  EXPECT_EQ(ap::form_answer(form), std::string(254, 'n') + ";false;Go;green;Example");
}

TEST(PromptRules, RowsWithoutKindTakeNoDefault) {
  // Rows whose word gives kNone take no default and add no field to the answer. A check default
  // that says "not" leaves the box unchecked.
  ap::FormSource source;
  const char* kinds[] = {"EDIT", "", "PASSWORD", "nothing", "CHECK"};
  for (int r = 0; r < 5; ++r) source.kinds[r] = kinds[r];
  source.text = "a|b|c|d|e";
  source.defaults = "one;two;Not checked";
  source.has_defaults = true;
  pp::CustomForm form;
  ap::build_rows(source, identity(), &form);
  EXPECT_EQ(form.rows[0].value, "one");
  EXPECT_EQ(form.rows[1].kind, pp::RowKind::kNone);
  EXPECT_EQ(form.rows[2].value, "two");
  EXPECT_FALSE(form.rows[4].checked);  // "Not checked" says "not"
  EXPECT_EQ(ap::form_answer(form), "one;two;false");
  source.has_defaults = false;
  // Building again into the same form without defaults replaces the earlier value with empty text.
  ap::build_rows(source, identity(), &form);
  EXPECT_EQ(form.rows[0].value, "");
}

TEST(PromptRules, UnbalancedAndUnknownControlWords) {
  // A link without its closing tag keeps the whole piece as both text and target. A list piece of
  // ";" alone has no items. The unknown word's row gives no field, and the label row with empty
  // text gives an empty field.
  ap::FormSource source;
  const char* kinds[] = {"LINK", "LINK", "LIST", "???", "LABEL"};
  for (int r = 0; r < 5; ++r) source.kinds[r] = kinds[r];
  source.text = "<a href=\"x\">no end|<a|;|||";
  pp::CustomForm form;
  ap::build_rows(source, identity(), &form);
  EXPECT_EQ(form.rows[0].text, "<a href=\"x\">no end");
  EXPECT_EQ(form.rows[0].link_target, "<a href=\"x\">no end");
  EXPECT_EQ(form.rows[1].text, "<a");
  EXPECT_TRUE(form.rows[2].items.empty());
  EXPECT_EQ(form.rows[4].text, "");
  EXPECT_EQ(ap::form_answer(form), "<a href=\"x\">no end;<a;;");
}

TEST(PromptRules, ButtonTargets) {
  // The index picks a '|' piece, trimmed of blanks. An index beyond the pieces gives empty text.
  EXPECT_EQ(ap::button_target("a| Next Step |c", 1), "Next Step");
  EXPECT_EQ(ap::button_target("a", 3), "");
}

// ---- Handlers, answered by the test

class PromptsTest : public VarsFixture {
 protected:
  // Each answerer records what would have been shown and returns what the test set, so the
  // handlers run without any window. set_answerer(nullptr) in TearDown undoes this for later
  // tests.
  void SetUp() override {
    VarsFixture::SetUp();
    answerer_.box = [this](const pp::Box& box) {
      shown_box = box;
      return box_answer;
    };
    answerer_.prompt = [this](pp::Prompt& p) {
      shown_prompt = p;
      // A false answer stands for Cancel, and the answer and date are left as the handler set
      // them.
      if (!prompt_ok) return false;
      p.answer = prompt_answer;
      p.date = prompt_date;
      return true;
    };
    answerer_.custom_form = [this](pp::CustomForm& form) {
      shown_form = form;
      if (fill_form) fill_form(form);
      return form_result;
    };
    answerer_.file = [this](const pp::FileChoice& choice, std::string* path) {
      shown_file = choice;
      *path = chosen_path;
      // An empty chosen path counts as Cancel.
      return !chosen_path.empty();
    };
    answerer_.folder = [this](std::string_view title, std::string_view start, std::string* folder) {
      folder_title = title;
      folder_start = start;
      *folder = chosen_path;
      return !chosen_path.empty();
    };
    pp::set_answerer(&answerer_);
  }
  void TearDown() override {
    pp::set_answerer(nullptr);
    VarsFixture::TearDown();
  }

  static script::Step& prompt_step(std::string_view action, std::string_view text = {}, std::string_view target = {}) {
    // When a target is given, the step's result goes to that variable.
    script::Step& s = add(action, 8, text);
    if (!target.empty()) {
      doc().set(s.output, "Variable");
      doc().set(s.output_target, target);
      s.has_output = true;
    }
    return s;
  }
  static int run(int index) { return engine::dispatch_step(kSlot, index, *script::step_at(kSlot, index)); }
  static int run_last() { return run(doc().step_count() - 1); }
  static std::string expand(std::string_view text) { return vars::ExpandText(text, kSlot, 0); }

  pp::Answerer answerer_;
  pp::Box shown_box;
  int box_answer = 1;
  pp::Prompt shown_prompt;
  bool prompt_ok = true;
  std::string prompt_answer;
  pp::Date prompt_date;
  pp::CustomForm shown_form;
  std::function<void(pp::CustomForm&)> fill_form;
  int form_result = 1;
  pp::FileChoice shown_file;
  std::string chosen_path, folder_title, folder_start;
};

TEST_F(PromptsTest, AskStoresOneOrZeroAndTheLastCommand) {
  // The box's raw answer goes to {command_id}. The stored value is "1" only for 6, Yes, and "0"
  // for every other answer, including 0.
  prompt_step("Ask Yes/No Question", "Go on?", "%answer");
  struct Case {
    int answer;
    const char* stored;
    const char* command;
  } cases[] = {{6, "1", "Yes"}, {7, "0", "No"}, {0, "0", ""}};
  for (const Case& c : cases) {
    box_answer = c.answer;
    EXPECT_EQ(run(0), 1);
    EXPECT_EQ(variable("answer"), c.stored);
    EXPECT_EQ(expand("{command}|{command_id}"), std::string(c.command) + "|" + std::to_string(c.answer));
  }
  EXPECT_EQ(shown_box.text, "Go on?");
  EXPECT_EQ(shown_box.buttons, pp::Buttons::kYesNo);
  EXPECT_EQ(shown_box.icon, pp::Icon::kQuestion);
}

TEST_F(PromptsTest, CustomMessageButtonsAndIconsFollowTheOptions) {
  // Options name the buttons and the icon. "OK,Retry" keeps only OK, "Yes" alone gives Yes/No, and
  // the variable stores the raw answer, 7.
  struct Case {
    const char* options;
    pp::Buttons buttons;
    pp::Icon icon;
  } cases[] = {
      {"Yes,Cancel,QUESTION", pp::Buttons::kYesNoCancel, pp::Icon::kQuestion},
      {"Yes", pp::Buttons::kYesNo, pp::Icon::kNone},
      {"OK,Cancel,WARN", pp::Buttons::kOkCancel, pp::Icon::kWarning},
      {"OK,Retry", pp::Buttons::kOk, pp::Icon::kNone},
      {"Retry,INFO", pp::Buttons::kRetryCancel, pp::Icon::kInformation},
      {"Abort,STOP", pp::Buttons::kAbortRetryIgnore, pp::Icon::kStop},
      {"", pp::Buttons::kOk, pp::Icon::kNone},
  };
  for (const Case& c : cases) {
    script::Step& s = prompt_step("Custom Message", "?", "%n");
    doc().set(s.options, c.options);
    box_answer = 7;
    EXPECT_EQ(run_last(), 1);
    EXPECT_EQ(shown_box.buttons, c.buttons) << c.options;
    EXPECT_EQ(shown_box.icon, c.icon) << c.options;
    EXPECT_EQ(variable("n"), "7");
    // "STOP" holds "top": such a box is also topmost, as it always was.
    EXPECT_EQ(shown_box.topmost, std::string_view(c.options).find("STOP") != std::string_view::npos) << c.options;
  }
}

TEST_F(PromptsTest, MessagesAreCutTitlesToo) {
  // The title in value[0] is cut to 259 characters, and the text is cut as message_text cuts it.
  script::Step& s = prompt_step("Display Message", std::string(5000, 'm'));
  doc().set(s.value[0], std::string(5000, 't'));
  prompt_step("Display Warning", "careful");
  EXPECT_EQ(run(0), 1);
  EXPECT_EQ(shown_box.text, std::string(3840, 'm') + "<<MESSAGE TRUNCATED>>");
  EXPECT_EQ(shown_box.title, std::string(259, 't'));
  EXPECT_EQ(shown_box.icon, pp::Icon::kInformation);
  EXPECT_EQ(run(1), 1);
  EXPECT_EQ(shown_box.icon, pp::Icon::kWarning);
  EXPECT_EQ(expand("{command}"), "OK");
}

TEST_F(PromptsTest, TimeLimitsAreNotedOnceAndPassedOn) {
  script::Step& s = prompt_step("Display Message", "hello");
  // The timeout is worked out as an expression: 1.5*2 is 3 seconds, passed on as 3000 ms.
  doc().set(s.timeout, "=1.5*2");
  EXPECT_EQ(run(0), 1);
  EXPECT_EQ(shown_box.time_limit_ms, 3000u);
  EXPECT_EQ(log_lines(), std::vector<std::string>{"    3 second(s) allowed for message to close"});
  // With run_count 2 the step counts as run before, so the time limit isn't logged again.
  step(0).run_count = 2;
  run(0);
  EXPECT_EQ(log_lines().size(), 1u);
}

TEST_F(PromptsTest, InputValueDefaultsAnswersAndCancel) {
  // The variable's current value is the default answer. answer_size is its length plus 1 MiB, here
  // 3 + 1048576.
  vars::write_variable("name", "Ann");
  prompt_step("Input Value", "Your name?", "%name");
  prompt_answer = "Bob";
  EXPECT_EQ(run(0), 1);
  EXPECT_EQ(shown_prompt.form, pp::Form::kLine);
  EXPECT_EQ(shown_prompt.prompt, "\r\nYour name?");
  EXPECT_EQ(shown_prompt.answer, "Ann");
  EXPECT_EQ(shown_prompt.answer_size, 3u + (1u << 20));
  EXPECT_EQ(variable("name"), "Bob");
  EXPECT_EQ(expand("{command}"), "OK");
  // On Cancel the variable keeps "Bob", and {command} reads Cancel.
  prompt_ok = false;
  EXPECT_EQ(run(0), 1);
  EXPECT_EQ(variable("name"), "Bob");
  EXPECT_EQ(expand("{command}"), "Cancel");
  // An unset variable gives no default.
  prompt_step("Input Value", "x", "%unset");
  run(1);
  EXPECT_EQ(shown_prompt.answer, "");
}

TEST_F(PromptsTest, PromptFormsAndFlags) {
  struct Case {
    const char* action;
    const char* options;
    pp::Form form;
    uint32_t flags;
  } cases[] = {
      {"Input Value", "Multi", pp::Form::kText, 0},
      {"Input Value", "Top,Courier,Read", pp::Form::kLine, pp::kTopmost | pp::kFixedPitch | pp::kReadOnly},
      {"Select from List", "", pp::Form::kList, 0},
      {"Select from List", "Multi", pp::Form::kMultiList, 0},
      {"Select Drive", "Fixed", pp::Form::kList, pp::kDriveList | pp::kFixedDrives},
      {"Select Date", "3x4", pp::Form::kDate, pp::kSize3x4},
      {"Login Prompt", "", pp::Form::kLogin, 0},
  };
  for (const Case& c : cases) {
    // Every case uses the same text. Only the options differ, and each sets the form and flags
    // shown.
    script::Step& s = prompt_step(c.action, "Pick;a;b", "%v");
    doc().set(s.options, c.options);
    run_last();
    EXPECT_EQ(shown_prompt.form, c.form) << c.action << " " << c.options;
    EXPECT_EQ(shown_prompt.flags, c.flags) << c.action << " " << c.options;
  }
}

TEST_F(PromptsTest, ReadOnlyPromptsStoreNothing) {
  vars::write_variable("shown", "keep me");
  script::Step& s = prompt_step("Input Value", "Look", "%shown");
  // "Read" makes the prompt read-only, and its answer is not stored.
  doc().set(s.options, "Read");
  prompt_answer = "changed";
  EXPECT_EQ(run(0), 1);
  EXPECT_EQ(variable("shown"), "keep me");
}

TEST_F(PromptsTest, ListPromptShowsThePromptAndItems) {
  prompt_step("Select from List", "Pick one;red;green;blue", "%colour");
  prompt_answer = "green";
  EXPECT_EQ(run(0), 1);
  EXPECT_EQ(shown_prompt.prompt, "Pick one");
  EXPECT_EQ(shown_prompt.items, (std::vector<std::string>{"red", "green", "blue"}));
  EXPECT_EQ(variable("colour"), "green");
  script::Step& multi = prompt_step("Select from List", "Pick;a;b", "%many");
  doc().set(multi.options, "Multi");
  run(1);
  // A multi-choice list allows 16 MiB for the answer.
  EXPECT_EQ(shown_prompt.answer_size, (size_t(16) << 20));
}

TEST_F(PromptsTest, LoginKeepsTheNameAndEnciphersThePassword) {
  vars::write_variable("login_password", "old");
  prompt_step("Login Prompt", "Sign in", "%who");
  // The answer splits at the first ';': "ann" is the name, and everything after it, semicolons
  // included, is the password.
  prompt_answer = "ann;s3cret;with;semicolons";
  EXPECT_EQ(run(0), 1);
  EXPECT_EQ(variable("login_username"), "ann");
  std::string stored = variable("login_password");
  EXPECT_NE(stored, "s3cret;with;semicolons");
  // The password is stored enciphered and comes back plain only through the cipher or through the
  // expansion of {login_password}.
  EXPECT_EQ(vars::TextCipher(stored, "PLOVERKIT", false), "s3cret;with;semicolons");
  EXPECT_EQ(expand("{login_password}"), "s3cret;with;semicolons");
  // The output gets the name: no plain password is ever stored.
  EXPECT_EQ(variable("who"), "ann");
  EXPECT_EQ(shown_prompt.prompt, "Sign in");
}

TEST_F(PromptsTest, LoginWithoutTargetOffersTheStoredName) {
  vars::write_variable("login_username", "kept");
  vars::write_variable("login_password", "old");
  prompt_step("Login Prompt", "Sign in");
  prompt_ok = false;
  EXPECT_EQ(run(0), 1);
  // Without a target, the stored user name is the default answer.
  EXPECT_EQ(shown_prompt.answer, "kept");
  // The stored password goes before the prompt shows, even when it is cancelled.
  EXPECT_EQ(vars::variable_size("login_password"), 0u);
}

TEST_F(PromptsTest, SelectDateAndDrive) {
  prompt_step("Select Date", "When?", "%day");
  prompt_date = {2024, 3, 15};
  // The date is stored as short date text. When the variable already holds such text, the prompt
  // starts on that date.
  EXPECT_EQ(run(0), 1);
  vars::Moment m;
  m.year = 2024, m.month = 3, m.day = 15;
  EXPECT_EQ(variable("day"), vars::ShortDateText(m));
  vars::write_variable("day", vars::ShortDateText(m));
  run(0);
  EXPECT_EQ(shown_prompt.date.year, 2024);
  EXPECT_EQ(shown_prompt.date.day, 15);

  prompt_step("Select Drive", "Drive?", "%drive");
  prompt_answer = "C:  [System]";
  run(1);
  // Only the drive letter and colon are stored.
  EXPECT_EQ(variable("drive"), "C:");
}

TEST_F(PromptsTest, SelectFileAndFolder) {
  // value[0] is the dialog title, and "Save" picks a save dialog. The proposed path is the
  // variable's value.
  script::Step& s = prompt_step("Select File", "Text (*.txt)", "%path");
  doc().set(s.value[0], "Open which?");
  doc().set(s.options, "Save");
  chosen_path = "C:\\a.txt";
  EXPECT_EQ(run(0), 1);
  EXPECT_EQ(shown_file.kind, pp::FileDialog::kSave);
  EXPECT_EQ(shown_file.title, "Open which?");
  EXPECT_EQ(shown_file.proposed, "");  // "%path" is not set yet
  EXPECT_EQ(shown_file.filters.size(), 2u);
  EXPECT_EQ(variable("path"), "C:\\a.txt");
  // An empty chosen path is a Cancel: the variable keeps its value and {command_id} is 2.
  chosen_path.clear();
  EXPECT_EQ(run(0), 1);
  EXPECT_EQ(shown_file.proposed, "C:\\a.txt");
  EXPECT_EQ(variable("path"), "C:\\a.txt");
  EXPECT_EQ(expand("{command_id}"), "2");

  prompt_step("Select Folder", "", "%dir");
  chosen_path = "C:\\Data";
  EXPECT_EQ(run(1), 1);
  EXPECT_EQ(variable("dir"), "C:\\Data");
  EXPECT_EQ(expand("{command}"), "OK");
}

TEST_F(PromptsTest, CustomDialogAnswersAndJumps) {
  // value[0] holds the title, and value[1] to value[5] hold the row kinds. pp::kRowButton + 2
  // answers as if the button on row 2 was pressed, and its text "Next" names the label to jump to.
  script::Step& s = prompt_step("Custom Dialog", "Name|Remember|Next|Colour;red;green|Site", "%form");
  doc().set(s.value[0], "Sample Dialog");
  const char* kinds[] = {"EDIT", "CHECKBOX", "BUTTON", "LIST", "LINK"};
  for (int r = 0; r < 5; ++r) doc().set(s.value[r + 1], kinds[r]);
  add("Comment", 16);
  add("Label", 13, "Next");
  fill_form = [](pp::CustomForm& form) {
    form.rows[0].value = "typed";
    form.rows[1].checked = true;
    form.rows[3].value = "green";
  };
  form_result = pp::kRowButton + 2;
  EXPECT_EQ(run(0), 1);
  EXPECT_EQ(shown_form.title, "Sample Dialog");
  EXPECT_EQ(variable("form"), "typed;checked;Next;green;Site");
  // The label is at step index 2, logged as [Step 3], and {command_id} holds the form's result.
  EXPECT_EQ(run::next_step(), 2);
  EXPECT_EQ(expand("{command}|{command_id}"), "Next|1177");
  EXPECT_EQ(log_lines().back(), "    Jumping to label \"Next\" at [Step 3]");
  // The defaults fill the rows; Cancel stores nothing.
  form_result = 2;
  // On Cancel the variable's pieces fill the rows as defaults. The variable is left as it was,
  // with no jump.
  vars::write_variable("form", "Zed;checked");
  run::set_next_step(-1);
  EXPECT_EQ(run(0), 1);
  EXPECT_EQ(shown_form.rows[0].value, "Zed");
  EXPECT_TRUE(shown_form.rows[1].checked);
  EXPECT_EQ(variable("form"), "Zed;checked");
  EXPECT_EQ(expand("{command}"), "Cancel");
  EXPECT_EQ(run::next_step(), -1);
}

TEST_F(PromptsTest, ButtonWithoutLabel) {
  // The button sits on row 0 with the whole text "Go". No label of that name exists, so the step
  // logs that and still succeeds with {command} set.
  script::Step& s = prompt_step("Custom Dialog", "Go", "%f");
  doc().set(s.value[1], "BUTTON");
  form_result = pp::kRowButton;
  EXPECT_EQ(run(0), 1);
  EXPECT_EQ(log_lines().back(), "    Label \"Go\" not found");
  EXPECT_EQ(expand("{command}"), "Go");
}

TEST_F(PromptsTest, CreateWindowFails) {
  // Create Window fails with 0 even with an answerer in place.
  add("Create Window", 8);
  EXPECT_EQ(run(0), 0);
}

// ---- Without a desktop (and without a test's answers)

class PromptsWithoutDesktop : public VarsFixture {
 protected:
  // No answerer is set in this fixture, so handlers see only what the platform offers.
  static int run_new(std::string_view action, std::string_view text = {}) {
    add(action, 8, text);
    return engine::dispatch_step(kSlot, doc().step_count() - 1, doc().steps.back());
  }
};

TEST_F(PromptsWithoutDesktop, BoxesAndPromptsSayTheyAreNotAvailable) {
  // Skipped where a desktop exists. Otherwise every action that needs one fails with a message
  // naming itself.
  if (pp::available()) GTEST_SKIP() << "this build has a desktop";
  for (const char* action : {"Display Message", "Ask Yes/No Question", "Input Value", "Custom Dialog", "Select File"}) {
    run::clear_step_error();
    EXPECT_EQ(run_new(action, "x"), 0) << action;
    EXPECT_EQ(run::step_error(), std::string("'") + action +
                                     "' is not available on this platform: there is no desktop to show it on");
  }
}

TEST_F(PromptsWithoutDesktop, PopupsOfTextSucceedOthersSaySo) {
  if (pp::available()) GTEST_SKIP() << "this build has a desktop";
  // Status Popup text succeeds even when it is blank. A Tray Icon with a tip fails, while removing
  // one succeeds.
  EXPECT_EQ(run_new("Status Popup", "50% done"), 1);
  EXPECT_EQ(run_new("Status Popup", "  "), 1);
  EXPECT_EQ(run_new("Tray Icon", "tip"), 0);
  script::Step& remove = add("Tray Icon", 8);
  doc().set(remove.options, "Remove");
  EXPECT_EQ(engine::dispatch_step(kSlot, doc().step_count() - 1, remove), 1);
}

TEST_F(PromptsWithoutDesktop, RepeatedScreenMessagesWithinATenthOfASecondDoNothing) {
  // Under the fake clock the first two steps run at the same moment and the third after
  // sleep_ms(100), so only the second falls within a tenth of a second of an earlier message.
  platform::clock::use_fake_clock(5000000);
  add("Screen Message", 8, "one");
  add("Screen Message", 8, "two");
  add("Screen Message", 8, "three");
  add("Comment", 16);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(engine::dispatch_step(kSlot, i, doc().steps[size_t(i)]), 1);
  platform::clock::sleep_ms(100);
  EXPECT_EQ(engine::dispatch_step(kSlot, 2, doc().steps[2]), 1);
  // The system clock is restored before the log is checked.
  platform::clock::use_system_clock();
  // The warning about the missing time shows for the steps that showed something.
  EXPECT_EQ(log_lines(), std::vector<std::string>(2, "    WARNING: No time limit set for tool tip"));
}

TEST_F(PromptsWithoutDesktop, DisplayImageOfAMissingOrBrokenFile) {
  // A missing file fails with a fixed message. A file that exists but isn't a usable image fails
  // with a message that starts with its path, followed by the reason.
  EXPECT_EQ(run_new("Display Image", "no_such_picture_here.bmp"), 0);
  EXPECT_EQ(run::step_error(), "Image file 'no_such_picture_here.bmp' not found");
  std::string broken = platform::fs::temp_folder() + "zelko_broken_picture.bmp";
  ASSERT_TRUE(platform::fs::write_file(broken, "BM not really a bitmap"));
  EXPECT_EQ(run_new("Display Image", broken), 0);
  EXPECT_EQ(run::step_error().rfind("Unable to show image '" + broken + "': ", 0), 0u) << run::step_error();
  platform::fs::remove_file(broken);
}

}  // namespace
