// Arbitrary input split into a few texts and fed to the date and time parser, the moment and
// number pictures, the field splitter, the ciphers and the text functions that read sizes
// and positions from their texts. Checks the invariants each promises.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vars/dates.h"
#include "actions/text/text.h"
#include "vars/textutil.h"

namespace {

// The input as up to four texts separated by byte 0x1F.
struct Parts {
  std::string_view p[4];
};

Parts split(std::string_view data) {
  Parts parts;
  for (int k = 0; k < 3; ++k) {
    const size_t at = data.find('\x1F');
    if (at == std::string_view::npos) {
      parts.p[k] = data;
      return parts;
    }
    parts.p[k] = data.substr(0, at);
    data.remove_prefix(at + 1);
  }
  parts.p[3] = data;
  return parts;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const Parts in = split(std::string_view(reinterpret_cast<const char*>(data), size));
  const vars::Moment now{2024, 5, 17, 14, 30, 15, 250};

  vars::Moment m;
  for (bool time : {false, true})
    if (vars::ParseDateText(in.p[0], time, in.p[1], now, &m)) {
      check(vars::IsValidMoment(m));
      vars::FormatMoment(m, in.p[2], unsigned(size) & 7);
      vars::Moment sum;
      if (vars::AddToMoment(m, vars::UnitFromText(in.p[1]), int64_t(int32_t(size * 2654435761u)), &sum))
        check(vars::IsValidMoment(sum));
    }

  std::string field;
  const bool found = vars::GetField(in.p[0], in.p[1], size % 5, &field, size & 1, size & 2);
  check(found || field.empty());
  check(field.size() <= in.p[0].size());

  const std::string enciphered = vars::TextCipher(in.p[0], in.p[1], true);
  check(enciphered.find('\0') == std::string::npos);
  check(vars::TextCipher(enciphered, in.p[1], false) == in.p[0].substr(0, in.p[0].find('\0')));

  actions::text::FormatWithText(in.p[0], in.p[1]);
  vars::NormaliseNumber(in.p[0]);
  vars::GroupNumber(in.p[0]);

  // One name for each text function, so that the input's length picks any of them.
  static constexpr const char* kActions[] = {
      "Sort", "Find", "Get Sub String", "Mid String", "Chop", "Insert", "Replace", "Trim", "Pad Text",
      "Binary Data", "Date Add", "Time Difference", "Clock Ticks to Text", "Random Text", "Format Text",
      "Encrypt Text", "Decrypt Text", "Length", "Count Text", "Contains Text", "Find Text", "Replace Text",
      "Change Case", "Left", "Right", "Random Number", "Nth Word", "Weekday", "Date Compare", "Time Add"};
  actions::text::TextInputs t;
  t.action = kActions[size % (sizeof kActions / sizeof kActions[0])];
  t.options = in.p[3];
  t.subject = std::string(in.p[0]);
  t.arg1 = std::string(in.p[1]);
  t.arg2 = std::string(in.p[2]);
  t.arg3 = std::string(in.p[3]);
  t.raw_text = in.p[0];
  t.raw_value1 = in.p[1];
  t.raw_value2 = in.p[2];
  t.now = now;
  const actions::text::TextOutcome out = actions::text::RunTextFunction(t);
  check(out.ok || !out.error.empty());
  return 0;
}
