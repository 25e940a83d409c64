// Serial steps on ports that cannot be opened: the fields' defaults as the log shows them and
// the step errors. Sending and receiving through a real line are in tests/e2e/test_serial.py.
#include <gtest/gtest.h>

#include <string>

#include "platform/fs.h"
#include "run/run.h"
#include "script/catalogue.h"
#include "vars_fixture.h"

namespace {

class SerialTest : public VarsFixture {
 protected:
  static script::Step& serial(std::string_view action, std::string_view port) {
    catalogue::Entry entry;
    catalogue::lookup_action(action, &entry);
    script::Step& s = add(action, entry.family, "hello");
    doc().set(s.value[0], port);
    return s;
  }
  static int dispatch(int index) { return engine::dispatch_step(kSlot, index, *script::step_at(kSlot, index)); }
  std::string opening_line() const {
    for (const std::string& line : log_lines())
      if (line.rfind("    Opening Serial Port on ", 0) == 0) return line;
    return {};
  }
  static std::string missing_port() { return platform::fs::temp_folder() + "zelko_no_such_port"; }
};

constexpr std::string_view kOpenFailed = "CreateFile (Open Port) failed\n\nAnother program probably has the serial port open";

TEST_F(SerialTest, AMissingPortFailsWithTheDefaultsLogged) {
  for (std::string_view action : {"Serial Port Send", "Serial Port Receive"}) {
    SetUp();
    serial(action, missing_port() + ":");
    EXPECT_EQ(dispatch(0), run::kFailure) << action;
    EXPECT_EQ(run::step_error(), kOpenFailed) << action;
    // One trailing ":" goes; the line settings are the defaults.
    EXPECT_EQ(opening_line(), "    Opening Serial Port on " + missing_port() + "...  9600, 8, None, 1, Hardware");
    TearDown();
  }
}

TEST_F(SerialTest, FieldsAsTheLogShowsThem) {
  struct Case {
    const char* baud;
    const char* bits;
    const char* parity;
    const char* stop;
    const char* flow;
    const char* shown;
  };
  const Case cases[] = {
      {"19200", "7", "even", "2", "xon", "19200, 7, Even, 2, XON/XOFF"},
      {"2400 baud", "8", "ODD", "1", "Hardware", "2400, 8, Odd, 1, Hardware"},
      {"", "", "Mark", "3", "", "9600, 8, None, 1, Hardware"},
  };
  for (const Case& c : cases) {
    SetUp();
    script::Step& s = serial("Serial Port Send", missing_port() + "::");
    doc().set(s.value[1], c.baud);
    doc().set(s.value[2], c.bits);
    doc().set(s.value[3], c.parity);
    doc().set(s.value[4], c.stop);
    doc().set(s.value[5], c.flow);
    EXPECT_EQ(dispatch(0), run::kFailure);
    // Only one trailing ":" is removed.
    EXPECT_EQ(opening_line(), "    Opening Serial Port on " + missing_port() + ":...  " + c.shown);
    TearDown();
  }
}

// A very long port name (from a variable: the field itself is cut when the script is read)
// fails like any port that cannot be opened.
TEST_F(SerialTest, AVeryLongPortNameFailsCleanly) {
  vars::write_variable("port", std::string(5000, 'P'));
  serial("Serial Port Receive", "%port");
  EXPECT_EQ(dispatch(0), run::kFailure);
  EXPECT_EQ(run::step_error(), kOpenFailed);
}

// A file that is no serial device opens (on some systems) but has no line settings.
TEST_F(SerialTest, AFileIsNoSerialPort) {
  const std::string path = platform::fs::temp_folder() + "zelko_serial_plain_file";
  ASSERT_TRUE(platform::fs::write_file(path, "x"));
  serial("Serial Port Send", path);
  EXPECT_EQ(dispatch(0), run::kFailure);
  EXPECT_EQ(run::step_error(), "GetCommTimeouts failed");
  platform::fs::remove_file(path);
}

}  // namespace
