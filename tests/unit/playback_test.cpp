// Recording playback: reading recording texts, the event buffer's size, the player of the
// injected-input method, the events the journal hook hands to the system (journal hooks are
// never called under Wine, so this is where that method's events are checked), and the
// "Recording" step's answers that need no desktop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/playback/recording.h"
#include "engine/dispatch.h"
#include "platform/input.h"
#include "run/run.h"
#include "vars_fixture.h"

namespace {

using namespace actions::playback;

std::vector<PlaybackEvent> parse(std::string_view text) { return parse_recording(text); }

void expect_event(const PlaybackEvent& e, uint32_t message, uint32_t first, uint32_t second, uint32_t time) {
  EXPECT_EQ(e.message, message);
  EXPECT_EQ(e.param_l, first);
  EXPECT_EQ(e.param_h, second);
  EXPECT_EQ(e.time, time);
  EXPECT_EQ(e.window, 0u);
}

TEST(RecordingText, RecordsGiveMessageSecondFirstAndTime) {
  const auto events = parse("[512, 300, 200, 1000][513, 300, 200, 1050]\r\n[514, 300, 200, 1120]");
  ASSERT_EQ(events.size(), 3u);
  expect_event(events[0], kMouseMove, 200, 300, 1000);
  expect_event(events[1], kLeftDown, 200, 300, 1050);
  expect_event(events[2], kLeftUp, 200, 300, 1120);
}

TEST(RecordingText, DamagedAndOddRecords) {
  const struct {
    const char* text;
    std::vector<uint32_t> messages;
  } cases[] = {
      {"", {}},
      {"256, 1, 65, 10", {}},                                     // no "["
      {"[256 x1y65z10]", {256}},                                  // anything separates numbers
      {"[256, -1, -65, 10]", {256}},                              // signs are not read
      {"[256, 1, 65][257, 1, 65, 20]", {257}},                    // three numbers: skipped, the next kept
      {"[1][2][3]", {}},
      {"[256,1,65,10][257,1,65,20][512,1,1,30][0,0,0,0][256,1,66,40]", {256, 257, 512}},  // 0 ends
      {"[0,1,2,3][256,1,65,10]", {}},
      {"[999, 1, 2, 3][256, 1, 65, 10", {999, 256}},              // unknown codes are kept, not played
      {"[256, 1, 65, 10, 77, 88]", {256}},                        // extra numbers are ignored
  };
  for (const auto& c : cases) {
    const auto events = parse(c.text);
    std::vector<uint32_t> messages;
    for (const auto& e : events) messages.push_back(e.message);
    EXPECT_EQ(messages, c.messages) << c.text;
  }
}

TEST(RecordingText, HugeNumbersStopAtTheLargest32BitValue) {
  const auto events = parse("[512, 99999999999999999999, 4294967296, 4294967295]");
  ASSERT_EQ(events.size(), 1u);
  expect_event(events[0], kMouseMove, UINT32_MAX, UINT32_MAX, UINT32_MAX);
}

TEST(RecordingText, TheBufferHoldsWhatTheTextLengthAllows) {
  EXPECT_EQ(event_capacity(0), 4096u / kEventBytes);
  EXPECT_EQ(event_capacity(24), 4096u / kEventBytes);
  EXPECT_EQ(event_capacity(25), (40u + 4096u) / kEventBytes);
  EXPECT_EQ(event_capacity(50000000), (2000000u * 40 + 4096) / kEventBytes);
  // Records of nine characters: more of them than the buffer has room for.
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "[1,2,3,4]";
  const auto events = parse(text);
  EXPECT_EQ(events.size(), event_capacity(text.size()));
  EXPECT_LT(events.size(), 5000u);
}

// What the player did, one line an action.
class Recorder : public InputSink {
 public:
  void key(int vk, bool up, bool extended) override {
    log.push_back("key " + std::to_string(vk) + (up ? " up" : " down") + (extended ? " ext" : ""));
  }
  void move(int32_t x, int32_t y) override { log.push_back("move " + std::to_string(x) + " " + std::to_string(y)); }
  void button(bool left, bool up) override {
    log.push_back(std::string(left ? "left" : "right") + (up ? " up" : " down"));
  }
  void wheel(int32_t delta) override { log.push_back("wheel " + std::to_string(delta)); }
  void sleep(uint32_t ms) override { log.push_back("sleep " + std::to_string(ms)); }
  std::vector<std::string> log;
};

// Plays every event; returns the delays between them.
std::vector<uint32_t> play_all(Player& player, InputSink& sink) {
  std::vector<uint32_t> delays;
  uint32_t delay = 0;
  while (player.play_next(sink, &delay)) delays.push_back(delay);
  return delays;
}

TEST(InjectedPlayback, AClickKeepsItsRecordedSpacing) {
  Player player;
  Recorder sink;
  player.load(parse("[512, 300, 200, 1000][513, 300, 200, 1050][514, 300, 200, 1120]"));
  EXPECT_EQ(play_all(player, sink), (std::vector<uint32_t>{50, 70}));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"move 200 300", "left down", "left up"}));
  EXPECT_EQ(player.left_presses(), 1u);
  EXPECT_FALSE(player.left_held());
  EXPECT_TRUE(player.at_end());
}

TEST(InjectedPlayback, KeysButtonsAndWhatIsNotPlayed) {
  Player player;
  Recorder sink;
  // Shift, left Shift (skipped), Ctrl and Home (extended), a wheel turn and an unknown code
  // (not played this way), a right click, a time stamp that goes back (no delay).
  player.load(parse("[256,0,16,0][256,0,160,5][256,0,17,9][257,0,17,9][256,0,36,12][257,0,36,12]"
                    "[522,7,8,20][777,1,2,30][516,5,6,40][517,5,6,35][257,0,16,60]"));
  EXPECT_EQ(play_all(player, sink), (std::vector<uint32_t>{5, 4, 0, 3, 0, 8, 10, 10, 0, 25}));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"key 16 down", "key 17 down ext", "key 17 up ext", "key 36 down ext",
                                                "key 36 up ext", "right down", "right up", "key 16 up"}));
  EXPECT_EQ(player.left_presses(), 0u);
}

TEST(InjectedPlayback, TimeStampsThatWrapCountForward) {
  Player player;
  Recorder sink;
  player.load(parse("[512,1,1,4294967290][512,2,2,4]"));
  EXPECT_EQ(play_all(player, sink), (std::vector<uint32_t>{10}));
}

TEST(InjectedPlayback, AStoppedPlaybackLetsGoOfWhatItHolds) {
  Player player;
  Recorder sink;
  player.load(parse("[256,0,16,0][256,0,65,10][513,5,5,20][516,5,5,30][257,0,65,40][514,5,5,50][257,0,16,60]"));
  uint32_t delay = 0;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(player.play_next(sink, &delay));
  EXPECT_TRUE(player.left_held());
  sink.log.clear();
  player.release_held(sink);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"key 16 up", "key 65 up", "left up", "right up"}));
  sink.log.clear();
  player.release_held(sink);  // nothing twice
  EXPECT_TRUE(sink.log.empty());
}

TEST(InjectedPlayback, NoEventsPlayNothing) {
  Player player;
  Recorder sink;
  uint32_t delay = 99;
  EXPECT_FALSE(player.play_next(sink, &delay));
  EXPECT_EQ(delay, 0u);
  EXPECT_TRUE(sink.log.empty());
}

TEST(JournalPlayback, RecordsCarryTheEventTheForegroundWindowAndTheTick) {
  Player player;
  Recorder sink;
  player.load(parse("[256, 1, 8264, 100][257, 1, 8264, 160][512, 300, 200, 165]"));
  PlaybackEvent record;
  EXPECT_EQ(player.get_next(&record, 0x1234, 777, false, sink), 0);
  EXPECT_EQ(record.message, kKeyDown);
  EXPECT_EQ(record.param_l, 8264u);  // scan code and virtual key (0x48, H)
  EXPECT_EQ(record.param_h, 1u);
  EXPECT_EQ(record.time, 777u);
  EXPECT_EQ(record.window, 0x1234u);
  // Asked again for the same event: the same record.
  EXPECT_EQ(player.get_next(&record, 0x1234, 780, false, sink), 0);
  EXPECT_EQ(record.message, kKeyDown);
  ASSERT_TRUE(player.skip());
  // The next event waits for its recorded gap (60 ms) first.
  EXPECT_EQ(player.get_next(&record, 0x1234, 840, false, sink), 0);
  EXPECT_EQ(record.message, kKeyUp);
  ASSERT_TRUE(player.skip());
  // A gap of 5 ms is not waited for.
  EXPECT_EQ(player.get_next(&record, 0, 845, false, sink), 0);
  EXPECT_EQ(record.message, kMouseMove);
  EXPECT_EQ(record.param_l, 200u);
  EXPECT_EQ(record.param_h, 300u);
  EXPECT_FALSE(player.skip());
  EXPECT_EQ(sink.log, (std::vector<std::string>{"sleep 60"}));
}

TEST(JournalPlayback, BeforeWindowsVistaTheSystemIsAskedToCallAgain) {
  Player player;
  Recorder sink;
  player.load(parse("[512,1,1,0][512,2,2,100]"));
  PlaybackEvent record;
  player.get_next(&record, 0, 0, true, sink);
  ASSERT_TRUE(player.skip());
  EXPECT_EQ(player.get_next(&record, 0, 1, true, sink), 1);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"sleep 90"}));
  EXPECT_EQ(player.get_next(&record, 0, 2, true, sink), 0);
  EXPECT_EQ(record.param_l, 2u);
}

TEST(JournalPlayback, WheelAndLockKeysGetRealInputOncePerEvent) {
  Player player;
  Recorder sink;
  player.load(parse("[522, 300, 200, 0][256, 0, 20, 0][257, 0, 20, 0][256, 0, 65, 0][513, 1, 1, 0]"));
  PlaybackEvent record;
  for (int event = 0; event < 5; ++event) {
    player.get_next(&record, 0, 0, false, sink);
    player.get_next(&record, 0, 0, false, sink);  // the system may ask twice
    player.skip();
  }
  EXPECT_EQ(sink.log, (std::vector<std::string>{"wheel -120", "key 20 down ext", "key 20 up ext"}));
  EXPECT_EQ(player.left_presses(), 1u);
  sink.log.clear();
  player.release_held(sink);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"key 65 up", "left up"}));
}

class RecordingStepTest : public VarsFixture {
 protected:
  static int play(std::string_view text, std::string_view options = "Hardware") {
    script::Step& s = add("Recording", 15, text);
    doc().set(s.options, options);
    run::clear_step_error();
    const int index = doc().step_count() - 1;
    return engine::dispatch_step(kSlot, index, *script::step_at(kSlot, index));
  }
};

TEST_F(RecordingStepTest, AnEmptyRecordingDoesNothing) {
  EXPECT_EQ(play(""), run::kSuccess);
  EXPECT_EQ(run::step_error(), "");
}

TEST_F(RecordingStepTest, ATextWithoutRecordsIsInvalid) {
  for (const char* text : {"no records here", "[1,2,3]", "[0,0,0,0][256,1,65,10]"}) {
    EXPECT_EQ(play(text), run::kFailure) << text;
    EXPECT_EQ(run::step_error(), "Invalid Recording") << text;
  }
}

// The unit tests have no main window whose timers could play the events.
TEST_F(RecordingStepTest, APlaybackNeedsADesktopAndTheMainWindow) {
  for (const char* options : {"Hardware", "Software"}) {
    EXPECT_EQ(play("[512, 300, 200, 1000]", options), run::kFailure);
    EXPECT_EQ(run::step_error(), platform::input::available() ? "Unable to play recording"
                                                              : "Recording playback is not available on this platform");
  }
}

}  // namespace
