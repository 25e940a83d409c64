// Arbitrary recording texts: read into events within the buffer's room, then played to the
// end by both methods' players against a sink that does nothing. Checks the room the text
// allows and that playing always ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "actions/playback/recording.h"

namespace {

using namespace actions::playback;

class Nowhere : public InputSink {
 public:
  void key(int virtual_key, bool, bool) override {
    if (virtual_key < 0 || virtual_key > 255) std::abort();
  }
  void move(int32_t, int32_t) override {}
  void button(bool, bool) override {}
  void wheel(int32_t) override {}
  void sleep(uint32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<PlaybackEvent> events = parse_recording(text);
  if (events.size() > event_capacity(size)) std::abort();
  for (const PlaybackEvent& e : events)
    if (e.message == 0 || e.window != 0) std::abort();
  const size_t count = events.size();
  Nowhere sink;
  Player injected;
  injected.load(events);
  uint32_t delay = 0;
  size_t played = 0;
  while (injected.play_next(sink, &delay))
    if (++played > count) std::abort();
  injected.release_held(sink);
  Player journal;
  journal.load(std::move(events));
  PlaybackEvent record;
  size_t taken = 0;
  do {
    journal.get_next(&record, 0, 0, size % 2 == 0, sink);
    journal.get_next(&record, 0, 0, false, sink);
    if (++taken > count + 1) std::abort();
  } while (journal.skip());
  journal.release_held(sink);
  return 0;
}
