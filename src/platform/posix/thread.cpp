/*
 * Provides threads that start suspended, built on std::thread with a permit count standing in for
 * suspension. create_suspended starts a thread that first blocks until resume adds a permit.
 * suspend works only from the thread itself and blocks until the next permit, while wait and
 * result read the done flag and return value set when the entry returns. A handle is a heap-held
 * shared_ptr to the state and the running thread holds a second one, so close can detach and drop
 * the handle while the thread runs on. Signals are auto-reset flags: give raises one, and take
 * waits for it and lowers it.
 */
#include "platform/thread.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::thread {

namespace {

struct State {
  std::mutex lock;
  std::condition_variable changed;
  int permits = 0;  // resumes not yet taken by a suspend
  bool done = false;
  uint32_t result = 0;
  std::thread::id id;
  std::thread thread;
};

// A handle owns one reference to the state; the running thread holds another.
using Shared = std::shared_ptr<State>;

Shared* box(Handle h) { return reinterpret_cast<Shared*>(h); }

// A resume that comes before the suspend is kept in the count and not lost: two resumes let two
// later suspends through without blocking.
void take_permit(State& s) {
  std::unique_lock<std::mutex> hold(s.lock);
  s.changed.wait(hold, [&] { return s.permits > 0; });
  --s.permits;
}

void run(Shared state, Entry entry, uint32_t argument) {
  take_permit(*state);
  uint32_t r = entry(argument);
  std::lock_guard<std::mutex> hold(state->lock);
  state->result = r;
  state->done = true;
  state->changed.notify_all();
}

}  // namespace

Handle create_suspended(Entry entry, uint32_t argument) {
  auto state = std::make_shared<State>();
  std::lock_guard<std::mutex> hold(state->lock);  // the id is set before the thread can look
  state->thread = std::thread(run, state, entry, argument);
  state->id = state->thread.get_id();
  return reinterpret_cast<Handle>(new Shared(std::move(state)));
}

bool wait(Handle h, uint32_t ms) {
  if (!h) return true;
  State& s = **box(h);
  std::unique_lock<std::mutex> hold(s.lock);
  // Returns false on timeout; a zero ms only checks whether the entry has returned.
  return s.changed.wait_for(hold, std::chrono::milliseconds(ms), [&] { return s.done; });
}

uint32_t result(Handle h) {
  if (!h) return 0;
  State& s = **box(h);
  std::lock_guard<std::mutex> hold(s.lock);
  return s.result;
}

bool suspend(Handle h) {
  if (!h || !is_current(h)) return false;
  take_permit(**box(h));
  return true;
}

bool resume(Handle h) {
  if (!h) return false;
  State& s = **box(h);
  std::lock_guard<std::mutex> hold(s.lock);
  ++s.permits;
  s.changed.notify_all();
  return true;
}

bool terminate(Handle) { return false; }

void close(Handle h) {
  if (!h) return;
  Shared* shared = box(h);
  {
    State& s = **shared;
    std::lock_guard<std::mutex> hold(s.lock);
    // Detaching stops the std::thread destructor from ending the process on a joinable thread. The
    // state stays alive through the thread's own reference.
    if (s.thread.joinable()) s.thread.detach();
  }
  delete shared;
}

bool is_current(Handle h) {
  if (!h) return false;
  State& s = **box(h);
  std::lock_guard<std::mutex> hold(s.lock);
  return s.id == std::this_thread::get_id();
}

namespace {
struct Flag {
  std::mutex lock;
  std::condition_variable given;
  bool up = false;
};
}  // namespace

Signal create_signal() { return reinterpret_cast<Signal>(new Flag); }

void give(Signal s) {
  if (!s) return;
  Flag& f = *reinterpret_cast<Flag*>(s);
  std::lock_guard<std::mutex> hold(f.lock);
  f.up = true;
  f.given.notify_one();
}

bool take(Signal s, uint32_t ms) {
  if (!s) return false;
  Flag& f = *reinterpret_cast<Flag*>(s);
  std::unique_lock<std::mutex> hold(f.lock);
  auto up = [&] { return f.up; };
  if (ms == kForever) {
    f.given.wait(hold, up);
  } else if (!f.given.wait_for(hold, std::chrono::milliseconds(ms), up)) {
    return false;
  }
  // Lowering the flag makes each give release at most one take; several gives before any take
  // count as one.
  f.up = false;
  return true;
}

uint32_t process_priority() { return 0; }
void set_process_priority(uint32_t) {}

}  // namespace platform::thread
