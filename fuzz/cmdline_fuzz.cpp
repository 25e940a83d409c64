// The command line as the runner reads it: switches in either spelling, "-S n", the
// "%name=value" words and the single-instance name, for arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/cmdline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace cmdline = app::cmdline;
  std::string_view line(reinterpret_cast<const char*>(data), size);
  for (std::string_view name : {"-r", "/r", "-S", "-L", "-F", "-U", "-s", ""}) {
    cmdline::has_switch(line, name);
    std::string value = cmdline::switch_value(line, name);
    if (value.size() > line.size()) std::abort();
  }
  cmdline::has_console_switch(line);
  cmdline::has_help_switch(line);
  cmdline::start_step(line);
  for (const cmdline::Variable& v : cmdline::variables(line)) {
    if (v.name.size() > cmdline::kMaxVariableName) std::abort();
    if (v.name.size() + v.value.size() > line.size()) std::abort();
  }
  std::string instance = cmdline::instance_name(line);
  if (instance.find('\\') != std::string::npos) std::abort();
  return 0;
}
