// The resumption of coroutine bodies, shared by the pass (which resumes a
// waiting body itself) and the call protocol: a body is never destroyed inside
// its own resumption, so the bodies that end or are replaced during one are
// retired and destroyed when it returns.
#pragma once

#include <coroutine>
#include <cstddef>
#include <vector>

#include "kernel/method.hpp"

namespace kernel {

// Bodies that ended or were replaced during the running resumption: the
// first `count` of `bodies`. One resumption may run many bodies in turn (calls
// and returns go on in it), so the list grows to the most any resumption
// retires and stays there.
struct Retired {
  std::vector<std::coroutine_handle<>> bodies;
  std::size_t count = 0;
  std::size_t room = 0;  // the size of `bodies`

  bool full() const { return count == room; }
  void add(std::coroutine_handle<> body) {
    if (full()) return grow_and_add(body);
    bodies[count++] = body;
  }
  [[gnu::noinline]] void grow_and_add(std::coroutine_handle<> body) {
    room = room ? 2 * room : 64;
    bodies.resize(room);
    bodies[count++] = body;
  }
  [[gnu::noinline]] void destroy_all() {
    for (std::size_t i = 0; i < count; ++i) bodies[i].destroy();
    count = 0;
  }
};
extern Retired retired;
extern bool resuming;

[[gnu::always_inline]] inline void resume_body(std::coroutine_handle<> body) {
  resuming = true;
  body.resume();
  resuming = false;
  if (retired.count) retired.destroy_all();
}

// Calls the agent's top frame's method, and again while it returns code 4 (the
// top frame changed): the last code. A body after a wait (with no condition to
// retest) and a made body started on list 0 are resumed here: their entry
// (run_method) would only resume them.
[[gnu::always_inline]] inline int run_top(Agent* a, Agent** successor, int list) {
  running.agent = a;
  running.successor = successor;
  running.list = list;
  for (;;) {
    const Frame* f = a->top;
    const FrameBody& body = f->body;
    int code;
    if (body.coro && !body.test && !body.failed_code && (f->resume_point > 0 || (f->resume_point == 0 && list == 0))) {
      running.code = kAgain;
      resume_body(body.coro);
      code = running.code;
    } else {
      code = f->method(a, successor, list);
    }
    if (code != kSwitched) return code;
  }
}

}  // namespace kernel
