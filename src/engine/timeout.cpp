#include "engine/timeout.h"

#include "script/documents.h"
#include "vars/expand.h"

namespace engine {

// Plain decimal numbers; a time-out written as a formula ("=2*3") needs the evaluator.
double number_value(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (negative || (i < text.size() && text[i] == '+')) ++i;
  double value = 0, scale = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && scale == 0) {
      scale = 1;
      continue;
    }
    if (c < '0' || c > '9') break;
    if (scale > 0) {
      scale /= 10;
      value += (c - '0') * scale;
    } else {
      value = value * 10 + (c - '0');
    }
  }
  return negative ? -value : value;
}

double step_timeout_seconds(int document, int index) {
  const script::Step* s = script::step_at(document, index);
  if (!s || s->timeout.empty()) return 0;
  return number_value(vars::ExpandText(s->timeout, document, index));
}

}  // namespace engine
