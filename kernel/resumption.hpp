// The resumption of coroutine bodies, shared by the pass (which resumes a
// waiting body itself) and the call protocol. A body that reaches its end is
// destroyed there, by its final step, which runs nothing of it after; so is
// the bottom body of an agent it ends by a step, in a resumption that has
// retired nothing, right after the agent's end. A body stopped anywhere else
// (replaced by a transfer, or on the stack of an agent that ends) is never
// destroyed inside a resumption: it is retired and destroyed when the
// resumption returns.
#pragma once

#include <coroutine>
#include <cstddef>
#include <vector>

#include "kernel/method.hpp"

namespace kernel {

// Bodies stopped during the running resumption: the first `count` of
// `bodies`. One resumption may run many bodies in turn (calls
// and returns go on in it), so the list grows to the most any resumption
// retires and stays there.
struct Retired {
  std::vector<std::coroutine_handle<>> bodies;
  std::size_t count = 0;  // each change of it keeps running.quiet_wait
  std::size_t room = 0;   // the size of `bodies`

  bool full() const { return count == room; }
  void add(std::coroutine_handle<> body) {
    if (full()) return grow_and_add(body);
    bodies[count++] = body;
    running.quiet_wait = kNoCode;
  }
  [[gnu::noinline]] void grow_and_add(std::coroutine_handle<> body) {
    room = room ? 2 * room : 64;
    bodies.resize(room);
    bodies[count++] = body;
    running.quiet_wait = kNoCode;
  }
  [[gnu::noinline]] void destroy_all() {
    for (std::size_t i = 0; i < count; ++i) bodies[i].destroy();
    count = 0;
    running.quiet_wait = kWaiting;
  }
};
extern Retired retired;

// Set while a body may run: throughout a pass, and through a resumption
// outside one. While it is set, retire() leaves bodies to the retired list.
extern bool resuming;

// Resumes the body, `resuming` set; the bodies retired meanwhile are
// destroyed when it returns.
[[gnu::always_inline]] inline void resume_body(std::coroutine_handle<> body) {
  body.resume();
  if (retired.count) retired.destroy_all();
}

// Resumes the running agent's body, `resuming` set: the code it leaves.
[[gnu::always_inline]] inline int resume_running(std::coroutine_handle<> body) {
  running.code = kAgain;
  resume_body(body);
  return running.code;
}

// Resumes the running agent's body from the pass: true when it leaves
// kWaiting with nothing retired. Else the bodies retired meanwhile are
// destroyed, and the code it leaves is running.code.
// The code is not cleared first: every step at which a body gives control back
// writes its code (a body stopped after a failure leaves fail_body's), and
// until then a body reads it only through failed(), which a code left by the
// pass's earlier resumptions keeps false: an abort ends the pass, and the pass
// clears the code at its start. A new step that gives control back writes its
// code.
[[gnu::always_inline]] inline bool resume_to_wait(std::coroutine_handle<> body) {
  body.resume();
  if (running.code == running.quiet_wait) [[likely]]
    return true;
  if (retired.count) retired.destroy_all();
  return false;
}

// Resumes the agent's body: the code it leaves.
int resume(Agent* a, Agent** successor, int list, std::coroutine_handle<> body);

// A body after a wait: a wait-until condition is retested at its resume point
// without resuming the body; while it fails the agent waits one cycle more.
int resume_after_wait(Agent* a, Agent** successor, int list);

// The retest of resume_after_wait, for a top frame's body with a condition:
// true when it fails and the agent waits one cycle more; once it holds it is
// dropped. Apart from the pass, which so keeps its registers for the
// commoner visit without a condition.
bool wait_goes_on(Agent* a);

// The end of the running agent whose stack holds nothing but its bottom
// frame, its body ended (finish_agent without its look at the stack).
void finish_bare_agent(Agent* agent);

// Makes the body of the frame's method, when the kernel has started one of
// that method before (and so knows its start): false when it has not.
bool start_known_body(Frame* f, const Agent* a);

// Set when a body first stops on a runtime error, until the kernel's reset:
// while it is clear no frame holds a failed body.
extern bool bodies_failed;

// The frame, which the compiler then reads again from memory: the visits that
// are not a plain wait's look at its resume point through it, so that the
// plain-wait test's load of the resume word has no other use and stays inside
// its compare (one instruction less on each due visit).
[[gnu::always_inline]] inline Frame* reloaded(Frame* f) {
  asm("" : "+r"(f));
  return f;
}

// Calls the agent's top frame's method, and again while it returns code 4 (the
// top frame changed): the last code. What the entry (run_method) would do with
// nothing else to check is done here: a body after a wait resumed (straight
// where the agent notes its waiting body or its frame's resume word says a
// plain wait, else its condition retested first, as resume_after_wait does),
// a body started on list 0. The pass has set the running successor slot and
// list, which stay the same for a whole list.
// CheckFailed: a frame may hold a failed body, which its entry reports again
// (without it, bodies_failed is clear).
template <bool CheckFailed>
[[gnu::always_inline]] inline int run_top(Agent* a, Agent** successor, int list) {
  running.agent = a;
  for (;;) {
    int code;
    if (CheckFailed && a->top->body.failed_code) [[unlikely]] {
      code = a->top->method(a, successor, list);
    } else if (const std::coroutine_handle<> waiting = a->waiting_body) [[likely]] {  // a plain wait's
      if (resume_to_wait(waiting)) return kWaiting;
      code = running.code;
    } else if (Frame* const top = a->top; resume_word(*top) > 0) {  // a plain wait's word, its body not noted
      if (resume_to_wait(top->body.coro)) return kWaiting;
      code = running.code;
    } else if (Frame* const f = reloaded(top); f->resume_point > 0 && f->body.coro) {
      const FrameBody& body = f->body;
      if (body.test && wait_goes_on(a)) return kWaiting;
      if (resume_to_wait(body.coro)) return kWaiting;
      code = running.code;
    } else if (f->resume_point == 0 && list == 0 && (f->body.coro || start_known_body(f, a))) {
      if (resume_to_wait(f->body.coro)) return kWaiting;
      code = running.code;
    } else {
      code = f->method(a, successor, list);
    }
    if (code == kWaiting) [[likely]]
      return kWaiting;  // the commonest code, tested before the loop's
    if (code != kSwitched) return code;
  }
}

}  // namespace kernel
