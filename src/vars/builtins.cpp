// The built-in "{...}" tokens. OS-independent: facts come from the platform layer and from the
// parts that own them (documents, settings, the log, the shell, the current window).
//
// Token kinds are replaced one after another in the order of the table below; only kinds that
// occur in the text (or in a value inserted before them) cost a pass, and a costly fact is
// looked up only when its token is there.
#include "vars/builtins.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "run/run.h"
#include "store/registry.h"
#include "store/settings.h"
#include "run/shell.h"
#include "base/str.h"
#include "base/widths.h"
#include "run/log.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/sysinfo.h"
#include "script/documents.h"
#include "vars/formula.h"

namespace vars::expansion {

// ---------------------------------------------------------------------------------------------
// The size-limited builder

Builder::Builder(size_t reserve, bool* cut) : cut_(cut) { text_.reserve(std::min(reserve, kMaxExpansion)); }

// Appends until kMaxExpansion characters are held. The string that would pass the limit is cut to
// the remaining room, and the caller's cut flag is set. From then on every put is ignored.
// Example: with 5 characters of room left, putting an 8-character string adds its first 5.
void Builder::put(std::string_view s) {
  if (full_) return;
  const size_t room = kMaxExpansion - text_.size();
  if (s.size() <= room) {
    text_.append(s);
    return;
  }
  text_.append(s.substr(0, room));
  full_ = true;
  *cut_ = true;
}

void Builder::put(char c) { put(std::string_view(&c, 1)); }

// ---------------------------------------------------------------------------------------------
// Calendar rules

namespace {
// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
}  // namespace

// Returns 0 for a month outside 1..12; February has 29 days in leap years.
int days_in_month(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

// Adds the lengths of the months before the given one to the day. Example: 1 March 2024 gives 1 +
// 31 + 29 = 61. Months past 12 add nothing more.
int day_of_year(int year, int month, int day) {
  int total = day;
  for (int m = 1; m < month && m <= 12; ++m) total += days_in_month(year, m);
  return total;
}

// Returns 0 for Sunday through 6 for Saturday, or 0 for an invalid month. January and February are
// counted in the previous year so a leap day falls at the end of the counted year. Example: 1
// January 2024 uses year 2023, giving (2023 + 505 - 20 + 5 + 0 + 1) % 7 = 1, Monday.
int weekday_of(int year, int month, int day) {
  static constexpr int kOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 1 || month > 12) return 0;
  if (month < 3) year -= 1;
  const int w = (year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7;
  return w < 0 ? w + 7 : w;
}

// h shifts the count by the weekday of 1 January, moving to a negative shift for Friday or later
// starts. Example: with 1 January on a Monday, d = 1 and h = 0, so day 8 gives w = 1 and week 2. A
// result outside 0..52 gives 0, and a week 52 gives 1 unless h is 3.
int week_number(int year, int yday) {
  const int d = weekday_of(year, 1, 1);
  int h = d - 1;
  if (h > 3) h = d - 8;
  const int w = (h + yday - 1) / 7;
  if (w < 0 || w > 52) return 0;
  if (w == 52 && h != 3) return 1;
  return w + 1;
}


namespace {

// ---------------------------------------------------------------------------------------------
// The token table

enum Tok : uint8_t {
  // The order of these kinds is the order of the replacement passes in replace_builtins, so it
  // decides which tokens a value inserted earlier can still produce.
  kLf, kCrLf, kCr, kTab,
  kCurDir, kCommand, kCommandId, kCmdLine, kColorDepth, kCurrentStep, kCurrentFile,
  kFileName, kFileBaseName, kFilePath, kFileExt, kFailStep,
  kLoginName, kLoginPassword, kLogFile, kLanguage,
  kMemTotal, kMemFree, kMouseX, kMouseY, kMonitors, kMonthName, kMonthAbbr, kMonthDays,
  kMonth2, kMonth1, kMinute2, kMinute1, kMillisecond,
  kProgramFiles, kPath,
  kReturn, kRepeat5, kRepeat4, kRepeat3, kRepeat2, kRepeat,
  kSpace, kSysDir, kStartMenu, kStep, kScreenX, kScreenY, kScreenX2, kScreenY2, kSecond2, kSecond1,
  kTab2, kTempDir, kTempFile, kTotalSteps, kTicks, kTimeZone, kToday, kTime,
  kExe, kExeDir, kMainHwnd, kVersion, kOutputPane, kStepList, kStatusBar, kMenu,
  kWinDir, kWinVer, kWindowX, kWindowY, kWindowWidth, kWindowHeight,
  kWinText, kWinClass, kWinId, kWinData, kWeekNum, kWeekdayAbbr, kWeekday, kWeekday1, kWeekday2,
  kUserName, kHwnd, kDesktop, kDocuments, kAppData,
  kYear2, kYear1, kYear4, kDay2, kDay1, kDayOfYear, kHour24, kHour2, kHour1, kAmPm, kNow,
  // Count of real kinds; it sizes the presence bitset and the value cache.
  kKinds,
  // Marker for text that is not a known token; it lies outside 0..kKinds-1 and is never set in a
  // bitset.
  kNoToken = 255,
};

// Several spellings may map to one kind; all names are matched in lower case.
struct TokenName {
  std::string_view name;  // lower case, without braces
  Tok kind;
};

constexpr TokenName kTokenNames[] = {
    {"enter", kLf}, {"linefeed", kLf}, {"n", kLf}, {"newline", kCrLf}, {"rn", kCrLf}, {"r", kCr}, {"t", kTab},
    {"curdir", kCurDir}, {"command", kCommand}, {"cmd", kCommand}, {"command_id", kCommandId},
    {"cmd_id", kCommandId}, {"cmdline", kCmdLine}, {"color_depth", kColorDepth},
    {"currentstep", kCurrentStep}, {"current_step", kCurrentStep}, {"currentfile", kCurrentFile},
    {"current_file", kCurrentFile},
    {"filename", kFileName}, {"filebasename", kFileBaseName}, {"filepath", kFilePath}, {"fileext", kFileExt},
    {"failstep", kFailStep}, {"fail_step", kFailStep},
    {"login_username", kLoginName}, {"login_name", kLoginName}, {"login_password", kLoginPassword},
    {"logfile", kLogFile}, {"language", kLanguage},
    {"memtotal", kMemTotal}, {"memfree", kMemFree}, {"mouse_x", kMouseX}, {"mouse_y", kMouseY},
    {"monitors", kMonitors}, {"month_name", kMonthName}, {"monthname", kMonthName},
    {"month_abbr", kMonthAbbr}, {"monthabbr", kMonthAbbr}, {"month_days", kMonthDays},
    {"monthdays", kMonthDays}, {"month", kMonth2}, {"month2", kMonth2}, {"month1", kMonth1},
    {"minute", kMinute2}, {"minute2", kMinute2}, {"minute1", kMinute1}, {"millisecond", kMillisecond},
    {"programfiles", kProgramFiles}, {"path", kPath},
    {"return", kReturn}, {"repeatcount5", kRepeat5}, {"repeats5", kRepeat5}, {"repeatcount4", kRepeat4},
    {"repeats4", kRepeat4}, {"repeatcount3", kRepeat3}, {"repeats3", kRepeat3},
    {"repeatcount2", kRepeat2}, {"repeats2", kRepeat2}, {"repeatcount", kRepeat}, {"repeats", kRepeat},
    {"repeat", kRepeat},
    {"space", kSpace}, {"sysdir", kSysDir}, {"startmenu", kStartMenu}, {"screen_x", kScreenX},
    {"screen_y", kScreenY}, {"screen_x2", kScreenX2}, {"screen_y2", kScreenY2}, {"second", kSecond2},
    {"second2", kSecond2}, {"second1", kSecond1},
    {"tab", kTab2}, {"tempdir", kTempDir}, {"tempfile", kTempFile}, {"totalsteps", kTotalSteps},
    {"total_steps", kTotalSteps}, {"ticks", kTicks}, {"timezone", kTimeZone}, {"today", kToday},
    {"time", kTime},
    {"orlendesk_exe", kExe}, {"zelko_exe", kExe}, {"orlenrunner_exe", kExe},
    {"orlendesk_dir", kExeDir}, {"zelko_dir", kExeDir}, {"orlenrunner_dir", kExeDir},
    {"orlendesk_hwnd", kMainHwnd}, {"zelko_hwnd", kMainHwnd}, {"orlenrunner_hwnd", kMainHwnd},
    {"orlendesk_ver", kVersion}, {"zelko_ver", kVersion}, {"orlenrunner_ver", kVersion},
    {"orlendesk_output", kOutputPane}, {"zelko_output", kOutputPane}, {"orlenrunner_output", kOutputPane},
    {"orlendesk_list", kStepList}, {"zelko_list", kStepList}, {"orlenrunner_list", kStepList},
    {"orlendesk_status", kStatusBar}, {"zelko_status", kStatusBar}, {"orlenrunner_status", kStatusBar},
    {"orlendesk_menu", kMenu}, {"zelko_menu", kMenu}, {"orlenrunner_menu", kMenu},
    {"windir", kWinDir}, {"winver", kWinVer}, {"window_x", kWindowX}, {"window_y", kWindowY},
    {"window_width", kWindowWidth}, {"window_height", kWindowHeight},
    {"window", kWinText}, {"win_title", kWinText}, {"win_text", kWinText},
    {"win_class", kWinClass}, {"winclass", kWinClass}, {"win_id", kWinId}, {"winid", kWinId},
    {"win_data", kWinData}, {"win_userdata", kWinData}, {"windata", kWinData},
    {"winuserdata", kWinData}, {"userdata", kWinData},
    {"weeknum", kWeekNum}, {"weekday_abbr", kWeekdayAbbr}, {"weekdayabbr", kWeekdayAbbr},
    {"weekday", kWeekday}, {"weekday1", kWeekday1}, {"weekday2", kWeekday2},
    {"username", kUserName}, {"hwnd", kHwnd}, {"desktop", kDesktop}, {"documents", kDocuments},
    {"appdata", kAppData},
    {"year2", kYear2}, {"year1", kYear1}, {"year", kYear4}, {"year4", kYear4},
    {"day", kDay2}, {"day2", kDay2}, {"day1", kDay1}, {"dayofyear", kDayOfYear}, {"hour24", kHour24},
    {"hour2", kHour2}, {"hour", kHour1}, {"hour12", kHour1}, {"hour1", kHour1}, {"ampm", kAmPm},
    {"now", kNow},
};

// Size of the name buffer in token_at; a name that reaches this length between braces is not a
// token.
constexpr size_t kLongestName = 32;
// A step field token is cut at this many characters.
constexpr size_t kStepTokenMax = 62;

// The table is copied and sorted by name once, on first use, so that lookup can binary-search it.
const std::vector<TokenName>& sorted_names() {
  static const std::vector<TokenName> names = [] {
    std::vector<TokenName> v(std::begin(kTokenNames), std::end(kTokenNames));
    std::sort(v.begin(), v.end(), [](const TokenName& a, const TokenName& b) { return a.name < b.name; });
    return v;
  }();
  return names;
}

// Binary search over the sorted names; anything not found exactly gives kNoToken.
Tok lookup(std::string_view lower_name) {
  const auto& names = sorted_names();
  auto it = std::lower_bound(names.begin(), names.end(), lower_name,
                             [](const TokenName& t, std::string_view n) { return t.name < n; });
  return (it != names.end() && it->name == lower_name) ? it->kind : kNoToken;
}

// The token that begins at text[at] (a "{"), and its length.
Tok token_at(std::string_view text, size_t at, size_t* length) {
  // A "{step[" token, in any case, is recognised without a table lookup. Its length runs to the
  // first "}" within kStepTokenMax characters from the brace, or to that cut when no "}" comes.
  if (str::istarts_with(text.substr(at), "{step[")) {
    const std::string_view rest = text.substr(at, kStepTokenMax);
    const size_t close = rest.find('}');
    *length = close == std::string_view::npos ? rest.size() : close + 1;
    return kStep;
  }
  // Copies the name lower-cased. A nested "{", a name longer than the buffer, empty braces or text
  // ending without "}" all give kNoToken. The length counts both braces.
  std::array<char, kLongestName> name;
  size_t n = 0;
  for (size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '}') {
      *length = n + 2;
      return n == 0 ? kNoToken : lookup(std::string_view(name.data(), n));
    }
    if (c == '{' || n == name.size()) return kNoToken;
    name[n++] = str::lower(c);
  }
  return kNoToken;
}

// Each "{" is tried as a token start, including ones inside a failed candidate, and every kind
// found sets its bit.
void mark_tokens(std::string_view text, std::bitset<kKinds>* present) {
  for (size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1)) {
    size_t length = 0;
    const Tok t = token_at(text, at, &length);
    if (t != kNoToken) present->set(t);
  }
}

// ---------------------------------------------------------------------------------------------
// Facts

std::mutex g_command_lock;
// Id and name of the last command. set_last_command writes them, and the kCommand and kCommandId
// values read them, both under g_command_lock.
int g_command_id = 0;
std::string g_command_name;

// Unlisted ids, including 0x09, read as "English".
std::string language_name(int id) {
  static constexpr struct {
    int id;
    const char* name;
  } kLanguages[] = {{0x01, "Arabic"},   {0x04, "Chinese"},    {0x05, "Czech"},   {0x06, "Danish"},
                    {0x07, "German"},   {0x08, "Greek"},      {0x0A, "Spanish"}, {0x0B, "Finnish"},
                    {0x0C, "French"},   {0x10, "Italian"},    {0x11, "Japanese"}, {0x12, "Korean"},
                    {0x13, "Dutch"},    {0x14, "Norwegian"},  {0x15, "Polish"},  {0x16, "Portuguese"},
                    {0x18, "Romanian"}, {0x19, "Russian"},    {0x1A, "Croatian"}, {0x1D, "Swedish"},
                    {0x1E, "Thai"},     {0x1F, "Turkish"},    {0x22, "Ukrainian"}, {0x24, "Slovenian"},
                    {0x26, "Latvian"},  {0x27, "Lithuanian"}, {0x29, "Farsi"},   {0x39, "Hindi"},
                    {0x46, "Punjabi"}};
  for (const auto& l : kLanguages) {
    if (l.id == id) return l.name;
  }
  return "English";
}

// Expansion that leaves "%NAME%" unchanged is taken as an undefined variable and gives the empty
// text.
std::string environment_value(std::string_view name) {
  const std::string reference = str::cat({"%", name, "%"});
  std::string value = platform::process::expand_environment(reference);
  return value == reference ? std::string() : value;
}

// When the platform layer gives no path, the folder is read from the current user's Explorer
// "Shell Folders" value of the given name.
std::string special_folder(platform::sysinfo::Folder folder, std::string_view shell_name) {
  std::string path = platform::sysinfo::special_folder(folder);
  if (!path.empty()) return path;
  return registry::read_text("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\" +
                             std::string(shell_name));
}


// The extension includes its dot and is taken only from the part str::name_of returns, so a dot in
// a folder name does not count.
std::string extension_of(std::string_view path) {
  const std::string name(str::name_of(path));
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// The file is created on the first request and the same name is returned on every later one.
std::string temp_file() {
  static std::string name;  // created once and kept for the life of the process
  if (name.empty()) name = platform::sysinfo::create_temp_file(platform::fs::temp_folder());
  return name;
}

std::string program_version() {
  std::string v = platform::sysinfo::file_version(platform::fs::executable_path());
  return v.empty() ? "1.0.0.0" : v;
}

std::string active_path() { return script::document(script::current_document()).path; }

// Maps 0 and 12 to 12 and 13..23 to 1..11.
int hour12(int hour) { return hour % 12 == 0 ? 12 : hour % 12; }

// A step field token: the field of step N of the active document named by the token.
std::string step_field(std::string_view token) {
  // The step number is one-based in the token and zero-based for step_at.
  const int slot = script::current_document();
  const int number = str::leading_number(token);
  const script::Step* s = script::step_at(slot, number - 1);
  if (number < 1 || !s) return {};
  // Fields are tested as substrings in this order, so ".output_option", ".fail_option" and the
  // other longer names must come before any shorter name they contain, such as ".output".
  auto has = [&](std::string_view field) { return str::icontains(token, field); };
  if (has(".action")) return std::string(s->action);
  if (has(".category")) return str::num(s->family);
  // The image number is shown one-based.
  if (has(".image")) return str::num(s->icon + 1LL);
  if (has(".text")) return std::string(str::cut(s->text, width::kStepFieldToken));
  if (has(".comment")) return std::string(str::cut(s->comment, width::kStepFieldToken));
  if (has(".options")) return std::string(s->options);
  if (has(".timeout")) return std::string(s->timeout);
  if (has(".output_option")) return std::string(s->output_target);
  if (has(".output")) return std::string(s->output);
  if (has(".fail_mode")) return std::string(s->onfail);
  if (has(".fail_option")) return std::string(s->onfail_target);
  if (has(".fail_snapshot")) return str::num(s->onfail_image);
  if (has(".fail_log")) return str::num(s->onfail_log);
  if (has(".grid_text_column")) return str::num(s->indents);
  if (has(".run_status")) return str::num(s->status);
  if (has(".run_result")) return str::num(s->run_result);
  if (has(".run_attempts")) return str::num(s->run_count);
  if (has(".custom")) return std::string(s->custom);
  // Only ".value1" through ".value8" are recognised, mapping to value[0] through value[7].
  for (int v = 1; v <= 8; ++v) {
    if (has(".value" + std::to_string(v))) return std::string(s->value[v - 1]);
  }
  return {};
}

// The value of a token kind; none when the token stays as it is.
class Values {
 public:
  // One Values lives for a single replace_builtins call, so each fact is looked up at most once
  // per expansion and every date token uses the same captured time.
  explicit Values(const BuiltinContext& c) : c_(c), t_(c.time) {}

  std::optional<std::string> get(Tok kind) {
    // The outer optional records whether the kind has been computed; the inner one is the value,
    // or none when the token is left in place.
    if (!cache_[kind]) cache_[kind] = compute(kind);
    return *cache_[kind];
  }

 private:
  bool has_document() const { return c_.document >= 0 && c_.document < script::kSlots; }
  uintptr_t window() const { return run::current_window(); }
  bool window_exists() const { return platform::sysinfo::is_window(window()); }

  // Gives none when there is no current window or its rectangle cannot be read. X and Y are the
  // left and top edges plus one; width and height are edge differences, widened to 64 bits before
  // subtracting.
  std::optional<std::string> window_edge(Tok kind) const {
    platform::sysinfo::WindowRect r;
    if (!window_exists() || !platform::sysinfo::window_rect(window(), &r)) return std::nullopt;
    if (kind == kWindowX) return str::num(r.left + 1LL);
    if (kind == kWindowY) return str::num(r.top + 1LL);
    if (kind == kWindowWidth) return str::num(0LL + r.right - r.left);
    return str::num(0LL + r.bottom - r.top);
  }

  // Gives none without a valid document; a negative repeat count shows as 0, zero-padded to the
  // given width.
  std::optional<std::string> repeats(int width) const {
    if (!has_document()) return std::nullopt;
    const int32_t n = std::max<int32_t>(script::document(c_.document).run_repeats, 0);
    return str::zero_padded(n, width);
  }

  std::optional<std::string> compute(Tok kind) const;

  const BuiltinContext& c_;
  const platform::clock::LocalTime& t_;
  std::array<std::optional<std::optional<std::string>>, kKinds> cache_;
};

std::optional<std::string> Values::compute(Tok kind) const {
  namespace sys = platform::sysinfo;
  // Shared output slots for the mouse, screen and second-monitor cases.
  int x = 0, y = 0;
  switch (kind) {
    case kLf: return "\n";
    case kCrLf: return "\r\n";
    case kCr: case kReturn: return "\r";
    case kTab: case kTab2: return "\t";
    case kCurDir: return std::string(str::cut(sys::current_directory(), width::kFolderToken));
    case kCommand: {
      std::lock_guard<std::mutex> hold(g_command_lock);
      return g_command_name;
    }
    case kCommandId: {
      std::lock_guard<std::mutex> hold(g_command_lock);
      return str::num(g_command_id);
    }
    case kCmdLine: return sys::command_line();
    case kColorDepth: return str::num(sys::color_depth());
    // Step and document numbers are shown one-based.
    case kCurrentStep: return str::num(c_.step + 1LL);
    case kCurrentFile: return str::num(c_.document + 1LL);
    case kFileName: return active_path();
    case kFileBaseName: return std::string(str::name_of(active_path()));
    case kFilePath: return std::string(str::folder_of(active_path()));
    case kFileExt: return extension_of(active_path());
    case kFailStep: return str::num(settings::read_setting_number("*\\FailStep"));
    case kLoginName: return settings::read_setting_text("*\\UserVariables\\login_username", width::kFolderToken);
    case kLoginPassword:
      return services().decipher(settings::read_setting_text("*\\UserVariables\\login_password"), "PLOVERKIT");
    case kLogFile: return run::current_log_file();
    case kLanguage: return language_name(sys::user_language());
    case kMemTotal: return str::unum(sys::memory_total());
    case kMemFree: return str::unum(sys::memory_available());
    case kMouseX: case kMouseY:
      sys::cursor_position(&x, &y);
      return str::num(kind == kMouseX ? x : y);
    case kMonitors: return str::num(sys::monitor_count());
    case kMonthName: return sys::date_picture(t_, "MMMM");
    case kMonthAbbr: return sys::date_picture(t_, "MMM");
    case kMonthDays: return str::num(days_in_month(t_.year, t_.month));
    case kMonth2: return str::zero_padded(t_.month, 2);
    case kMonth1: return str::num(t_.month);
    case kMinute2: return str::zero_padded(t_.minute, 2);
    case kMinute1: return str::num(t_.minute);
    case kMillisecond: return str::num(t_.millisecond);
    case kProgramFiles: return std::string(str::cut(environment_value("PROGRAMFILES"), width::kFolderToken));
    case kPath: return environment_value("PATH");
    case kRepeat5: return repeats(5);
    case kRepeat4: return repeats(4);
    case kRepeat3: return repeats(3);
    case kRepeat2: return repeats(2);
    case kRepeat: return repeats(1);
    case kSpace: return " ";
    case kSysDir: return sys::system_folder();
    case kStartMenu: return special_folder(sys::Folder::kStartMenu, "Start Menu");
    // Step tokens never come from here; replace_kind resolves each one by its full text.
    case kStep: return std::nullopt;  // each token names its own field
    case kScreenX: case kScreenY:
      sys::screen_size(&x, &y);
      return str::num(kind == kScreenX ? x : y);
    case kScreenX2: case kScreenY2:
      sys::second_monitor_size(&x, &y);
      return str::num(kind == kScreenX2 ? x : y);
    case kSecond2: return str::zero_padded(t_.second, 2);
    case kSecond1: return str::num(t_.second);
    case kTempDir: return platform::fs::temp_folder();
    case kTempFile: return temp_file();
    case kTotalSteps:
      if (!has_document()) return std::nullopt;
      return str::num(script::document(c_.document).step_count());
    // The tick count is cut to 32 bits and shown signed.
    case kTicks: return str::num(int32_t(platform::clock::tick_count()));
    // Integer division truncates. Example: a bias of -330 minutes shows as -5.
    case kTimeZone: return str::num(sys::timezone_bias_minutes() / 60);
    case kToday: return std::string(str::cut(sys::short_date_now(), width::kShortDate));
    case kTime: return sys::time_now();
    case kExe: return platform::fs::executable_path();
    case kExeDir: return std::string(str::folder_of(platform::fs::executable_path())) + platform::fs::separator();
    case kMainHwnd: return str::unum(shell::main_window());
    case kVersion: return program_version();
    case kOutputPane: return str::unum(shell::output_pane());
    case kStepList: case kStatusBar: case kMenu: return "0";  // this program's window has none
    case kWinDir: return sys::windows_folder();
    case kWinVer: {
      const sys::OsVersion v = sys::os_version();
      return OsName(v.major, v.minor, v.workstation);
    }
    case kWindowX: case kWindowY: case kWindowWidth: case kWindowHeight: return window_edge(kind);
    // Each window token reads as the empty text, not the token, when the current window does not
    // exist.
    case kWinText: return window_exists() ? sys::window_text(window(), 510) : std::string();
    case kWinClass: return window_exists() ? sys::window_class(window()) : std::string();
    case kWinId: return window_exists() ? str::unum(sys::window_id(window())) : std::string();
    case kWinData: return window_exists() ? str::unum(sys::window_user_data(window())) : std::string();
    case kWeekNum: return str::num(week_number(t_.year, day_of_year(t_.year, t_.month, t_.day)));
    case kWeekdayAbbr: return sys::date_picture(t_, "ddd");
    case kWeekday: return sys::date_picture(t_, "dddd");
    case kWeekday1: return str::num(t_.weekday);
    case kWeekday2: return str::zero_padded(t_.weekday, 2);
    case kUserName: return std::string(str::cut(sys::user_name(), width::kUserName));
    case kHwnd: return str::unum(window());
    case kDesktop: return special_folder(sys::Folder::kDesktop, "Desktop");
    case kDocuments: return special_folder(sys::Folder::kDocuments, "Personal");
    case kAppData: return special_folder(sys::Folder::kAppData, "Local AppData");
    // Only the last two digits show for years 2000 to 2099, for example 2024 gives "24".
    case kYear2: return str::zero_padded(t_.year - 2000LL, 2);
    case kYear1: return str::num(t_.year % 10);
    case kYear4: return str::zero_padded(t_.year, 4);
    case kDay2: return str::zero_padded(t_.day, 2);
    case kDay1: return str::num(t_.day);
    case kDayOfYear: return str::num(day_of_year(t_.year, t_.month, t_.day));
    case kHour24: return str::zero_padded(t_.hour, 2);
    case kHour2: return str::zero_padded(hour12(t_.hour), 2);
    case kHour1: return str::num(hour12(t_.hour));
    case kAmPm: return t_.hour < 12 ? "AM" : "PM";
    case kNow: return std::string(str::cut(sys::short_date_now(), width::kShortDate)) + " " + sys::time_now();
    case kKinds: case kNoToken: break;
  }
  return std::nullopt;
}

// One pass for one token kind: each of its tokens is replaced by its value; kinds that the
// inserted values hold are noted for the passes still to come.
void replace_kind(std::string& text, Tok kind, Values& values, std::bitset<kKinds>* present, bool* cut) {
  // Builds the new text in a size-limited Builder and swaps it in only if at least one token was
  // replaced, so the text is left as it was when nothing matched.
  Builder out(text.size(), cut);
  size_t copied = 0;
  bool replaced = false;
  // Caches each lower-cased step token's value so that repeats of the same token in one pass
  // resolve once.
  std::map<std::string, std::string, std::less<>> step_fields;
  // The loop advances at itself: by one past a "{" that is not this kind, or by the token's length
  // after a token.
  for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at)) {
    size_t length = 0;
    if (token_at(text, at, &length) != kind) {
      ++at;
      continue;
    }
    std::optional<std::string> value;
    if (kind == kStep) {
      std::string token(std::string_view(text).substr(at, length));
      for (char& c : token) c = str::lower(c);
      auto it = step_fields.find(token);
      if (it == step_fields.end()) it = step_fields.emplace(token, step_field(token)).first;
      value = it->second;
    } else {
      value = values.get(kind);
    }
    // A token with no value is skipped whole and stays in the text as it was.
    if (!value) {
      at += length;
      continue;
    }
    out.put(std::string_view(text).substr(copied, at - copied));
    out.put(*value);
    // Kinds found in the inserted value are marked. A kind whose pass has already run stays as
    // literal text, because replace_builtins only moves forward.
    if (value->find('{') != std::string::npos) mark_tokens(*value, present);
    at += length;
    copied = at;
    replaced = true;
  }
  if (!replaced) return;
  out.put(std::string_view(text).substr(copied));
  text = out.take();
}

}  // namespace

// Finds the first "{" followed by 1..31 characters from letters, digits, "[", "]", ".", "_" and
// then "}". The first character must be a letter, "[", "]" or "_", because digits and "." fall
// below 'A'. Example: "{x}" matches at its brace. The name is not checked against the token table.
size_t find_builtin_candidate(std::string_view text) {
  auto body = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '[' ||
           c == ']' || c == '.' || c == '_';
  };
  for (size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1)) {
    if (at + 1 >= text.size()) break;
    const char first = text[at + 1];
    if (first < 'A' || first > 'z' || first == '\\' || !body(first)) continue;
    size_t n = 1;
    while (n < 32 && at + 1 + n < text.size() && body(text[at + 1 + n])) ++n;
    if (n <= 31 && at + 1 + n < text.size() && text[at + 1 + n] == '}') return at;
  }
  return std::string_view::npos;
}

// Marks the kinds present, then runs one replace_kind pass per marked kind in enum order; present
// grows as values insert new tokens.
void replace_builtins(std::string& text, const BuiltinContext& context, bool* cut) {
  std::bitset<kKinds> present;
  mark_tokens(text, &present);
  Values values(context);
  for (int k = 0; k < kKinds; ++k) {
    if (!present[size_t(k)]) continue;
    // The monitor count is guarded by its lower-case spelling only.
    if (k == kMonitors && text.find("{monitor") == std::string::npos) continue;
    replace_kind(text, Tok(k), values, &present, cut);
  }
}

}  // namespace vars::expansion

namespace vars {

// Updates the id and the name together under the lock, so a reader never sees one without the
// other.
void set_last_command(int id, std::string_view name) {
  std::lock_guard<std::mutex> hold(expansion::g_command_lock);
  expansion::g_command_id = id;
  expansion::g_command_name.assign(name);
}

}  // namespace vars
