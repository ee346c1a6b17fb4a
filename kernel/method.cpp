#include "kernel/method.hpp"

#include <cstdio>
#include <utility>

#include "kernel/callbacks.hpp"
#include "kernel/fatal.hpp"
#include "kernel/load_alone.hpp"
#include "kernel/pool.hpp"
#include "kernel/resumption.hpp"

namespace kernel {

Running running;
Retired retired;
bool resuming;
bool bodies_failed;

namespace {

// The coroutine methods whose bodies have been started, by method function:
// an open-addressed table filled as run_method first starts a method's body
// and never emptied, so that a call, a transfer or the pass can start a body
// itself instead of going through the method's entry. A method not (yet) in it
// just takes the entry's way, which does the same.
class KnownMethods {
 public:
  using BodyStart = decltype(MethodInfo::start);

  // The start of the method's body, or null.
  BodyStart find(MethodFn fn) const {
    for (std::uintptr_t at = offset_of(fn);; at = next(at)) {
      const Slot& s = slot_at(at);
      if (s.fn == fn) [[likely]]
        return s.start;
      if (!s.fn) return nullptr;
    }
  }
  // Marks the method known once find gives its start; a full table leaves it
  // unknown, to be tried again at its next start.
  void remember(MethodInfo& info) {
    if (!info.entry || count_ == kLimit) return;
    std::uintptr_t at = offset_of(info.entry);
    while (slot_at(at).fn && slot_at(at).fn != info.entry) at = next(at);
    Slot& s = slot_at(at);
    if (!s.fn) {
      s = {info.entry, info.start};
      ++count_;
    }
    info.known = true;
  }

 private:
  static constexpr int kBits = 12;  // 4,096 slots: several times the model's methods
  static constexpr std::size_t kSize = std::size_t{1} << kBits;
  static constexpr std::size_t kLimit = kSize / 2;
  struct Slot {
    MethodFn fn;
    BodyStart start;
  };
  // Slots are found by their byte offset in the table. Method functions are
  // short and lie side by side, 16 bytes or more apart: a function's first
  // slot is its address masked to the table's offsets of 16-byte slots.
  static_assert(sizeof(Slot) == 16);
  static constexpr std::uintptr_t kOffsets = (kSize - 1) * sizeof(Slot);
  static std::uintptr_t offset_of(MethodFn fn) { return reinterpret_cast<std::uintptr_t>(fn) & kOffsets; }
  static std::uintptr_t next(std::uintptr_t at) { return (at + sizeof(Slot)) & kOffsets; }
  const Slot& slot_at(std::uintptr_t at) const {
    return *reinterpret_cast<const Slot*>(reinterpret_cast<const char*>(slots_) + at);
  }
  Slot& slot_at(std::uintptr_t at) { return *reinterpret_cast<Slot*>(reinterpret_cast<char*>(slots_) + at); }
  Slot slots_[kSize] = {};
  std::size_t count_ = 0;
};

KnownMethods known_methods;

}  // namespace

void retire(std::coroutine_handle<> body) {
  if (resuming)
    retired.add(body);
  else
    body.destroy();
}

namespace {

[[noreturn]] void bad_method(const MethodInfo& info) {
  char text[128];
  std::snprintf(text, sizeof text, "Bad generate method (Tm_%s_%d_%lld)", info.registry_name, info.serial,
                static_cast<long long>(info.owner_type));
  error(text);
}

// Whether a call's result fits its kind: 1 for a void callee, 0 or 1 for a
// condition, anything else. Without a branch on the kind, which changes from
// one return to the next: the value less the kind's least, unsigned, lies
// within the kind's span.
bool result_fits(Expect expect, std::int64_t value) {
  constexpr std::uint64_t kAny = ~std::uint64_t{0};
  struct Bounds {
    std::uint64_t least[4];  // None, Void, Truth, Value
    std::uint64_t span[4];
  };
  static constexpr Bounds bounds = {{0, 1, 0, 0}, {kAny, 0, 1, kAny}};
  const auto k = static_cast<std::size_t>(expect);
  return static_cast<std::uint64_t>(value) - bounds.least[k] <= bounds.span[k];
}

// Pops the loop frames above the running method's own frame, from the agent's
// top frame `top`; returns that frame.
Frame* own_frame(Agent* a, Frame* top) {
  while (top->loop_label != 0) {
    Frame* loop = top;
    top = loop->caller;
    a->top = top;
    give_frame(loop);
  }
  return top;
}

void reinsert(Agent* a) {
  agent_list_remove_g(a, 0);
  agent_list_add_g(a, 0);
}

std::coroutine_handle<> run_now(std::coroutine_handle<> body) {
  running.code = kAgain;
  return body;
}

std::coroutine_handle<> back_to_kernel() {
  running.agent->waiting_body = {};
  running.code = kSwitched;
  return std::noop_coroutine();
}

// The kernel's next step on a new top frame (code 4: call its method), taken
// here when it is the start of a coroutine body on list 0: the method's entry
// would only start the body and resume it. Returns the body to run now, or
// none with code 4 for the kernel.
std::coroutine_handle<> enter_new_top(Agent* a, Frame* f) {
  if (running.list == 0) {
    if (f->body.coro) return run_now(f->body.coro);
    if (KnownMethods::BodyStart start = known_methods.find(f->method)) {
      running.code = kAgain;
      return start(f, a);
    }
  }
  return back_to_kernel();
}

// The kernel's next step after a return (code 4: call the caller's method),
// taken here when the caller's entry would only check the result and resume
// it: the caller is a body suspended at its call (never a failed one). A
// result that does not fit is reported by the entry; so is resume point -1 (a
// call at line 1), which the entry takes for an injected agent's start. The
// result of a void callee fits every kind (`Void`).
template <bool Void>
std::coroutine_handle<> resume_caller(Agent* a) {
  Frame* f = a->top;
  FrameBody& body = f->body;
  if (f->resume_point < -1 && (Void || result_fits(f->expect, a->returned_value))) return run_now(body.coro);
  return back_to_kernel();
}

void start_body(MethodInfo& info, Frame* f, const Agent* a) {
  info.start(f, a);
  if (!info.known) known_methods.remember(info);
}

}  // namespace

[[gnu::noinline]] int resume(Agent* a, Agent** successor, int list, std::coroutine_handle<> body) {
  running.agent = a;
  running.successor = successor;
  running.list = list;
  const bool outer = std::exchange(resuming, true);  // set already inside a pass
  const int code = resume_running(body);
  resuming = outer;
  return code;
}

[[gnu::noinline]] bool wait_goes_on(Agent* a) {
  FrameBody& body = a->top->body;
  if (a->top->resume_point != a->saved_resume_point) return false;
  if (!body.test(body.test_state)) {
    a->cycle_count += 1;
    a->execute_at_time = cycles_as_double(a->cycle_count) * a->cycle_time;
    return true;
  }
  body.test = nullptr;
  return false;
}

[[gnu::noinline]] int resume_after_wait(Agent* a, Agent** successor, int list) {
  FrameBody& body = a->top->body;
  if (body.test && wait_goes_on(a)) return kWaiting;
  return resume(a, successor, list, body.coro);
}

bool start_known_body(Frame* f, const Agent* a) {
  KnownMethods::BodyStart start = known_methods.find(f->method);
  if (!start) return false;
  start(f, a);
  return true;
}

namespace {

// The start of a body on list 0.
[[gnu::noinline]] int start_and_resume(MethodInfo& info, Agent* a, Agent** successor, int list) {
  Frame* f = a->top;
  if (!f->body.coro) start_body(info, f, a);
  return resume(a, successor, list, f->body.coro);
}

// Every check and step of a method's entry.
[[gnu::noinline]] int enter_method(MethodInfo& info, Agent* a, Agent** successor, int list) {
  Frame* f = a->top;
  FrameBody& body = f->body;
  if (f->resume_point == -1) {
    if (a->data->type != info.agent_type) {
      cb_code_runtime_error(16, info.line);
      return kAbort;
    }
    if (f->object->type != info.owner_type) {
      cb_code_runtime_error(17, info.line);
      return kAbort;
    }
    set_resume_point(*f, 0);
  }
  if (body.failed_code) {
    cb_code_runtime_error(body.failed_code, body.failed_line);
    return kAbort;
  }
  int point = f->resume_point;
  if (point == 0) {
    if (list != 0) {
      agent_list_remove_g(a, list);
      agent_list_add_g(a, 0);
      return kMoved;
    }
    if (!body.coro) {
      if (!info.start) bad_method(info);
      start_body(info, f, a);
    }
  } else if (!body.coro) {
    bad_method(info);
  } else if (point < 0) {
    if (!result_fits(f->expect, a->returned_value)) {
      cb_code_runtime_error(15, -point);
      return kAbort;
    }
  } else {
    return resume_after_wait(a, successor, list);
  }
  return resume(a, successor, list, body.coro);
}

}  // namespace

int run_method(MethodInfo& info, Agent* a, Agent** successor, int list) {
  // The common entries first, which have nothing else to check: a body after
  // a wait, a body started on list 0.
  const Frame* f = a->top;
  if (!f->body.failed_code) {
    if (f->resume_point > 0 && f->body.coro)
      return f->body.test ? resume_after_wait(a, successor, list) : resume(a, successor, list, f->body.coro);
    if (f->resume_point == 0 && list == 0 && (f->body.coro || info.start))
      return start_and_resume(info, a, successor, list);
  }
  return enter_method(info, a, successor, list);
}

namespace {

// A body at its end: nothing of it is left to destroy (see end_method), so
// its coroutine frame goes straight back to the pool.
void free_ended_body(std::coroutine_handle<> self, std::size_t frame_class) {
  pool::give(self.address(), frame_class);
}

// A callee's return: its frame leaves the stack and its body, suspended at
// its end with nothing left of it to run, is destroyed at once; the caller's
// body, where it goes on, takes over by symmetric transfer.
template <bool Void = false>
std::coroutine_handle<> return_to_caller(Agent* a, Frame* own, std::coroutine_handle<> self, std::size_t frame_class) {
  a->top = own->caller;
  give_frame(own);
  const std::coroutine_handle<> next = resume_caller<Void>(a);
  free_ended_body(self, frame_class);
  return next;
}

// The other ends of a body: with loop frames above its own, or at the bottom
// of the agent's stack, the end of the agent, whose only body it is then:
// destroyed at once, as a callee's is, not retired with the agent's frames.
// As end_method, it throws nothing, so that end_method's call of it is a jump.
// It takes the running agent and its top frame from end_method, which has
// them loaded; they come after end_method's own arguments, so that its jump
// here moves no register.
[[gnu::noinline]] std::coroutine_handle<> end_body(std::coroutine_handle<> self, std::size_t frame_class, Agent* a,
                                                   Frame* top) noexcept {
  Frame* own = own_frame(a, top);
  if (!own->caller) {
    finish_bare_agent(a);
    free_ended_body(self, frame_class);
    return std::noop_coroutine();
  }
  return return_to_caller(a, own, self, frame_class);
}

}  // namespace

namespace {

// end_method and end_void_method: the common end, a return from the method's
// own frame to its caller; the others take end_body's way.
template <bool Void>
[[gnu::always_inline]] inline std::coroutine_handle<> end_of(std::coroutine_handle<> self, std::size_t frame_class) {
  Agent* a = running.agent;
  Frame* own = a->top;
  if (own->loop_label != 0 || !own->caller) [[unlikely]]
    return end_body(self, frame_class, a, own);
  return return_to_caller<Void>(a, own, self, frame_class);
}

}  // namespace

std::coroutine_handle<> end_method(std::coroutine_handle<> self, std::size_t frame_class) noexcept {
  return end_of<false>(self, frame_class);
}

std::coroutine_handle<> end_void_method(std::coroutine_handle<> self, std::size_t frame_class) noexcept {
  return end_of<true>(self, frame_class);
}

void PromiseBase::unhandled_exception() const noexcept { error("Exception escaped a model method"); }

void drop_order_class(Agent* a) {
  a->order_class = nullptr;
  reinsert(a);
}

namespace {

// The callee's frame, above the caller suspended at its call: the first of
// the frame free list, which the call has found not empty.
Frame* push_frame(Agent* a, std::coroutine_handle<> callee, MethodFn fn, const Target& target, Expect expect) {
  Frame* caller = a->top;
  caller->expect = expect;  // first: its register then holds the resume point
  set_resume_point(*caller, -target.line);
  Frame* f = free_frames;
  free_frames = f->caller;
  start_method_frame(*f, fn, callee, caller, load_alone(target.object), load_alone(target.locals));
  a->top = f;
  return f;
}

// A call that finds the frame free list empty adds a frame to it first. Apart,
// so that the calls themselves make no call: their next steps are jumps.
[[gnu::noinline]] std::coroutine_handle<> push_call_on_new_frame(std::coroutine_handle<> callee, MethodFn fn,
                                                                const Target& target, Expect expect) {
  add_new_frame();
  return push_call(callee, fn, target, expect);
}
[[gnu::noinline]] std::coroutine_handle<> push_slot_call_on_new_frame(const MethodSlot& slot, const Target& target,
                                                                     Expect expect) {
  add_new_frame();
  return push_slot_call(slot, target, expect);
}

}  // namespace

std::coroutine_handle<> push_call(std::coroutine_handle<> callee, MethodFn fn, const Target& target, Expect expect) {
  if (!free_frames) [[unlikely]]
    return push_call_on_new_frame(callee, fn, target, expect);
  Agent* a = running.agent;
  return enter_new_top(a, push_frame(a, callee, fn, target, expect));
}

std::coroutine_handle<> push_slot_call(const MethodSlot& slot, const Target& target, Expect expect) {
  // Off list 0, or for a method whose body the kernel cannot start here, the
  // call takes the general way, which gives the kernel its step.
  const auto start = slot.start;  // read once: the frame's writes could change it, for all the compiler knows
  if (!start || running.list != 0) [[unlikely]]
    return push_call({}, slot.fn, target, expect);
  if (!free_frames) [[unlikely]]
    return push_slot_call_on_new_frame(slot, target, expect);
  Agent* a = running.agent;
  Frame* f = push_frame(a, {}, slot.fn, target, expect);
  running.code = kAgain;
  return start(f, a);
}

namespace {

// The method's own frame takes the transfer's target and body, written as
// start_method_frame writes a frame: the wait-until state, the pending call's
// kind and the failed line are left to what marks them.
void take_over_frame(Frame* own, std::coroutine_handle<> target_body, MethodFn fn, const Target& target) {
  own->object = load_alone(target.object);
  own->locals = load_alone(target.locals);
  own->method = fn;
  set_resume_point(*own, 0);
  own->body.coro = target_body;
  own->body.test = nullptr;
  own->body.failed_code = 0;
}

// Every transfer's way: from inside a loop too, and outside a pass (where
// the retired body is destroyed at once).
[[gnu::noinline]] std::coroutine_handle<> general_transfer(std::coroutine_handle<> self,
                                                          std::coroutine_handle<> target_body, MethodFn fn,
                                                          const Target& target) {
  Agent* a = running.agent;
  Frame* top = a->top;
  Frame* own = own_frame(a, top);
  take_over_frame(own, target_body, fn, target);
  retire(self);
  // After a transfer from inside a loop, the loop records of the retired body
  // name the loop frames just given back until the body is destroyed at the
  // end of the resumption: no other body may run (and take those frames)
  // before then, so the kernel takes the next step.
  if (own != top) return back_to_kernel();
  return enter_new_top(a, own);
}

}  // namespace

// The common transfer, from a method's own frame inside a pass with room in
// the retired list, makes no call but the next body's start in tail position,
// so that it spares the registers the general way saves; the others take that
// way.
std::coroutine_handle<> replace_body(std::coroutine_handle<> self, std::coroutine_handle<> target_body, MethodFn fn,
                                     const Target& target) {
  Agent* a = running.agent;
  Frame* own = a->top;
  if (own->loop_label != 0 || !resuming || retired.full()) [[unlikely]]
    return general_transfer(self, target_body, fn, target);
  retired.add(self);
  take_over_frame(own, target_body, fn, target);
  return enter_new_top(a, own);
}

// The same by slot: where the kernel knows the method on list 0, the slot's
// start makes the body, as the look-up of enter_new_top would find it;
// otherwise the transfer by method function.
std::coroutine_handle<> replace_by_slot(std::coroutine_handle<> self, const MethodSlot& slot, const Target& target) {
  const auto start = slot.start;  // read once, as push_slot_call does
  Agent* a = running.agent;
  Frame* own = a->top;
  if (!start || !*slot.known || running.list != 0 || own->loop_label != 0 || !resuming || retired.full())
      [[unlikely]]
    return replace_body(self, {}, slot.fn, target);
  retired.add(self);
  take_over_frame(own, {}, slot.fn, target);
  running.code = kAgain;
  return start(own, a);
}

Header* new_agent_data(std::int64_t data_type) {
  Header* data = allocate_data_structure(static_cast<int>(data_type), 0);
  initialize_data_structure(data);
  return data;
}

Header* spawn_data(std::int64_t data_type) { return new_structure_from(data_type, running.agent->data); }

Header* copy_data(Header* operation) { return new_structure_from(operation->type, operation); }

bool order_on(void* variable, std::uint64_t priority, std::int32_t label) {
  Agent* a = running.agent;
  if (a->order_class) {
    fail_body(26, label);
    return true;
  }
  if (!variable) {
    fail_body(8, label);
    return true;
  }
  a->order_class = variable;
  a->order_priority = priority;
  reinsert(a);
  set_resume_point(*a->top, label);
  a->waiting_body = {};
  if (*running.successor == a->next) return false;
  running.code = kMoved;
  return true;
}

void fail_body(std::int32_t code, std::int32_t line) {
  running.agent->waiting_body = {};
  FrameBody& body = running.agent->top->body;
  body.failed_code = code;
  body.failed_line = line;
  bodies_failed = true;
  cb_code_runtime_error(code, line);
  running.code = kAbort;
}

}  // namespace kernel
