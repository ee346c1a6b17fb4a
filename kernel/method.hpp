// Model methods as C++20 coroutines over the kernel's method protocol.
//
// A method body is a coroutine returning Task<R>. Every step that gives control
// back to the kernel is a co_await on one of the awaiters below: waits, calls of
// other methods, transfers, ordering steps, runtime failures and the end of the
// agent. Each awaiter makes exactly the frame, list and time changes of the
// protocol and leaves the return code the kernel acts on. Where the kernel's
// next step is to call the new top frame's coroutine method (a call, a return,
// a transfer), the awaiter takes that step itself and goes on in the same
// resumption; everything else goes back to the kernel, which resumes a body
// only through its frame's method function (run_method). See docs/methods.md
// for the protocol and a worked example.
#pragma once

#include <cassert>
#include <concepts>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <source_location>
#include <tuple>
#include <type_traits>
#include <utility>

#include "kernel/agents.hpp"
#include "kernel/pool.hpp"
#include "kernel/structures.hpp"

namespace kernel {

// --- Source lines -----------------------------------------------------------

// An explicit model source line: resume labels and runtime-error lines.
struct Line {
  std::int32_t value;
};

inline std::int32_t line_of(const std::source_location& loc) { return static_cast<std::int32_t>(loc.line()); }

// --- What a body sees -------------------------------------------------------

// The frame values a body was started with.
struct Ctx {
  Header* object;
  void* locals;
  Header* agent_data;

  // A body that asks for its object or its agent's record has one: told so,
  // the compiler finds them after each co_await at a fixed offset from the
  // frame's pointers instead of testing for null again.
  template <class T>
  T* self() const {
    assert(object != nullptr);
    __builtin_assume(object != nullptr);
    return static_cast<T*>(user_part(object));
  }
  template <class T>
  T* data() const {
    assert(agent_data != nullptr);
    __builtin_assume(agent_data != nullptr);
    return static_cast<T*>(user_part(agent_data));
  }
};

// The object a call, spawn or transfer runs on. Converts from a header (locals:
// the header) or a fat pointer (locals: its address half) and records the
// source line of the step that names it.
struct Target {
  Header* object;
  void* locals;
  std::int32_t line;

  Target(Header* h, std::source_location loc = std::source_location::current())
      : object(h), locals(h), line(line_of(loc)) {}
  Target(const FatPtr& p, std::source_location loc = std::source_location::current())
      : object(p.hdr), locals(p.addr), line(line_of(loc)) {}
  Target(Header* h, Line l) : object(h), locals(h), line(l.value) {}
  Target(const FatPtr& p, Line l) : object(p.hdr), locals(p.addr), line(l.value) {}
};

// A code no body leaves.
inline constexpr int kNoCode = -1;

// The body being resumed and the return code it leaves for the kernel.
struct Running {
  Agent* agent;
  Agent** successor;
  int list;
  int code;
  const Target* plain;  // the target of the plain call running now, if any
  // The code of a resumption that waits and retires no body: kWaiting while
  // the retired list (kernel/resumption.hpp) is empty, else kNoCode. The pass
  // tells the commonest end of a resumption by one comparison with it.
  int quiet_wait = kWaiting;
};
extern Running running;

// The current context through which a running method reaches its data: the
// running agent's data and its top frame, or the target of the plain call
// running now. Derived when asked, so that calls and returns write none of it.
struct Context {
  Header* agent_data;
  Header* object;
  void* locals;
  Header* data;
};
inline Context current_context() {
  const Agent* a = running.agent;
  if (const Target* t = running.plain) return {a->data, t->object, t->locals, t->object};
  const Frame* f = a->top;
  return {a->data, f->object, f->locals, f->object};
}

// Reports a runtime error and stops the body: the method returns the abort
// code now and every time the kernel calls it again. Cold: a block that calls
// it is laid out off its body's usual way.
[[gnu::cold]] void fail_body(std::int32_t code, std::int32_t line);

// --- Coroutine frames -------------------------------------------------------

// Coroutine frames come from the pool's power-of-two free lists, never from
// the heap in the steady state.
inline void* take_coroutine_frame(std::size_t size) {
  return pool::take(pool::size_class(static_cast<std::uint32_t>(size)));
}
inline void give_coroutine_frame(void* frame, std::size_t size) {
  pool::give(frame, pool::size_class(static_cast<std::uint32_t>(size)));
}

// --- Tasks ------------------------------------------------------------------

// Base of every awaiter a body may co_await.
struct KernelAwaiter {};

template <class T>
inline constexpr Expect expect_of = std::is_void_v<T> ? Expect::Void
                                    : std::is_same_v<T, bool> ? Expect::Truth
                                                              : Expect::Value;

// The end of a body at its final step: a return to the caller, or the end of
// the agent when the body is its bottom frame. The body's coroutine frame, of
// the pool's class `frame_class`, goes straight back to the pool: at its end
// a body holds nothing but its promise and its parameters, none of which has
// a destructor (body_of checks it), so its destroy step would only give the
// frame back, through an indirect call. A void body leaves 1, which fits every
// kind of result a caller may expect: its return to the caller checks none.
// The class is a std::size_t, as the pool's free lists are indexed: the
// promise's byte widens to it for free.
std::coroutine_handle<> end_method(std::coroutine_handle<> self, std::size_t frame_class) noexcept;
std::coroutine_handle<> end_void_method(std::coroutine_handle<> self, std::size_t frame_class) noexcept;

// Whether a body with these parameters (besides its Ctx) may end so.
template <class... Params>
inline constexpr bool ends_trivially = (std::is_trivially_destructible_v<std::remove_cvref_t<Params>> && ...);

struct MethodEnd;
struct VoidMethodEnd;

struct PromiseBase {
  // The pool's class of the body's coroutine frame, which its end gives back.
  std::uint8_t frame_class;

  // Called in line by the body's start, where the frame's size is a constant
  // (the size its frame was taken with); out of line it would not build.
  [[gnu::always_inline]] void note_frame_class() {
    frame_class = static_cast<std::uint8_t>(pool::size_class(static_cast<std::uint32_t>(__builtin_coro_size())));
  }

  static void* operator new(std::size_t size) { return take_coroutine_frame(size); }
  static void operator delete(void* frame, std::size_t size) { give_coroutine_frame(frame, size); }
  std::suspend_always initial_suspend() const noexcept { return {}; }
  MethodEnd final_suspend() const noexcept;
  [[noreturn]] void unhandled_exception() const noexcept;

  template <std::derived_from<KernelAwaiter> A>
  A&& await_transform(A&& awaiter) const noexcept { return std::forward<A>(awaiter); }
};

// The pool's class of a body's coroutine frame. Every promise is a
// PromiseBase at the promise's place (the promise types add no fields).
inline std::size_t frame_class_of(std::coroutine_handle<> self) {
  return std::coroutine_handle<PromiseBase>::from_address(self.address()).promise().frame_class;
}

// Ends the body: a return to the caller (rule: return), or the end of the
// agent when the body is its bottom frame.
struct MethodEnd {
  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> self) const noexcept {
    return end_method(self, frame_class_of(self));
  }
  void await_resume() const noexcept {}
};
inline MethodEnd PromiseBase::final_suspend() const noexcept { return {}; }

// The end of a void body.
struct VoidMethodEnd : MethodEnd {
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> self) const noexcept {
    return end_void_method(self, frame_class_of(self));
  }
};

template <class R = void>
class [[nodiscard]] Task {
 public:
  struct promise_type : PromiseBase {
    [[gnu::always_inline]] Task get_return_object() {
      note_frame_class();
      return Task{std::coroutine_handle<promise_type>::from_promise(*this)};
    }
    void return_value(R value) const noexcept { running.agent->returned_value = static_cast<std::int64_t>(value); }
  };
  using result_type = R;

  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (handle_) handle_.destroy();
  }
  // Hands the body to a frame, which owns it from then on.
  std::coroutine_handle<> release() { return std::exchange(handle_, {}); }

 private:
  explicit Task(std::coroutine_handle<promise_type> h) : handle_(h) {}
  std::coroutine_handle<promise_type> handle_;
};

template <>
struct Task<void>::promise_type : PromiseBase {
  [[gnu::always_inline]] Task get_return_object() {
    note_frame_class();
    return Task{std::coroutine_handle<promise_type>::from_promise(*this)};
  }
  void return_void() const noexcept { running.agent->returned_value = 1; }
  VoidMethodEnd final_suspend() const noexcept { return {}; }
};
static_assert(alignof(Task<>::promise_type) == alignof(PromiseBase), "the end finds the PromiseBase at its place");

// --- Methods ----------------------------------------------------------------

template <auto Fn>
struct MethodOf;

// A call of a plain method taking only its Ctx, as a call by slot runs it (see
// "Plain methods"): true when the caller goes on, false when it stops there.
using PlainFn = bool (*)(const Target& target, Expect expect);

// What the kernel and the registry know of one method.
struct MethodInfo {
  char registry_name[64];    // method name, '_', agent type name
  std::int64_t owner_type;   // type whose method it is
  std::int64_t agent_type;   // type of the data its agents carry
  std::int32_t serial;       // unique number in its generated name
  std::int32_t line;         // source line of the method (type-check errors)
  // Makes the body of a method entered by name into the frame and returns it.
  std::coroutine_handle<> (*start)(Frame* f, const Agent* a);
  MethodFn entry;            // its method function, which runs run_method on this record
  PlainFn plain;             // a plain method taking only its Ctx: its call; else null
  bool known;                // the kernel knows its body's start by its entry (see enter_new_top)
};

// The known mark of a slot without a method record: never set.
inline constexpr bool kNeverKnown = false;

// What a call or a transfer by method function needs of the method that
// stands for a name.
struct MethodSlot {
  MethodFn fn;
  PlainFn plain;
  // A method run by run_method: the start of its body, which a call on list 0
  // makes at once (the entry would only start and resume it); else null.
  std::coroutine_handle<> (*start)(Frame* f, const Agent* a) = nullptr;
  // Its record's `known` where it has a start: a transfer starts the body
  // itself only once the kernel knows the method, as a transfer by method
  // function does.
  const bool* known = &kNeverKnown;
};

// Runs one frame of a coroutine method: the entry checks, the checks at a
// resume point, then the body up to its next step.
int run_method(MethodInfo& info, Agent* agent, Agent** successor, int list);

template <class T>
inline constexpr bool is_task = false;
template <class R>
inline constexpr bool is_task<Task<R>> = true;

// A method is a coroutine returning Task<R>, or a plain function returning R
// (void, bool or an integer) when its body never waits (see "Plain methods").
template <auto Fn>
struct MethodTraits;
template <class R, class... Args, Task<R> (*Fn)(Ctx, Args...)>
struct MethodTraits<Fn> {
  using result = R;
  static constexpr bool enterable_by_name = sizeof...(Args) == 0;
  static constexpr bool plain = false;
  static constexpr bool ends_trivially = kernel::ends_trivially<Args...>;
};
template <class R, class... Args, R (*Fn)(Ctx, Args...)>
  requires(!is_task<R>)
struct MethodTraits<Fn> {
  using result = R;
  static constexpr bool enterable_by_name = sizeof...(Args) == 0;
  static constexpr bool plain = true;
};

// --- Plain methods ----------------------------------------------------------
//
// A method whose body never waits may be a plain function. A call of it runs
// the function at once on the caller's stack, with what a call through the
// kernel gives: the callee's object current while it runs and the caller's
// again after, the result where a return leaves it, a result used as a
// condition checked (runtime error 15), and a failure of the callee
// (fail_body) stopping the caller there. Where the kernel would not start the
// callee at once (an agent on another list than 0, which the callee's start
// moves to list 0), the call takes the kernel's way, the function run by a
// coroutine body; that body is also what the kernel starts for an agent.

inline bool failed() { return running.code == kAbort; }

// Runs a plain method on the target: the value its call leaves where a return
// does (1 for void). The context is made at the call, so that it is written
// once, straight where the method takes it.
template <auto Fn, class... Args>
std::int64_t returned_by(const Target& target, Header* data, const Args&... args) {
  if constexpr (std::is_void_v<typename MethodTraits<Fn>::result>) {
    Fn(Ctx{target.object, target.locals, data}, args...);
    return 1;
  } else {
    return static_cast<std::int64_t>(Fn(Ctx{target.object, target.locals, data}, args...));
  }
}

struct Stopped : KernelAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const noexcept {}
  void await_resume() const noexcept {}
};

// The coroutine body of a plain method, for the kernel's way.
template <auto Fn, class... Args>
Task<typename MethodTraits<Fn>::result> plain_body(Ctx c, Args... args) {
  using R = typename MethodTraits<Fn>::result;
  if constexpr (std::is_void_v<R>) {
    Fn(c, args...);
    if (failed()) co_await Stopped{};
  } else {
    const R value = Fn(c, args...);
    if (failed()) co_await Stopped{};
    co_return value;
  }
}

// The body of a method as a frame holds it: its coroutine, started suspended.
template <auto Fn, class... Args>
std::coroutine_handle<> body_of(Ctx c, Args... args) {
  if constexpr (MethodTraits<Fn>::plain) {
    static_assert(ends_trivially<Args...>, "a body's end gives its frame back without destroying its parameters");
    return plain_body<Fn, Args...>(c, std::move(args)...).release();
  } else {
    static_assert(MethodTraits<Fn>::ends_trivially, "a body's end gives its frame back without destroying its parameters");
    return Fn(c, std::move(args)...).release();
  }
}

// Runs a plain callee now, its target current while it runs. False when the
// caller must stop: the callee failed, or its result used as a condition is
// neither 0 nor 1.
template <class F>
bool run_plain(const Target& target, Expect expect, F&& body) {
  Agent* a = running.agent;
  const Target* outer = std::exchange(running.plain, &target);
  const std::int64_t value = body(target, a->data);
  running.plain = outer;
  a->returned_value = value;
  if (failed()) [[unlikely]]
    return false;
  if (expect == Expect::Truth && value != 0 && value != 1) [[unlikely]] {
    fail_body(15, target.line);
    return false;
  }
  return true;
}

// The call of a plain method by slot: out of line, so that a call by slot's
// site stays small whether the method standing for the name is plain or not,
// and with the body always in line in it, so that a call by slot is one call
// (a body out of line would cost the call, its context built and copied
// twice and the registers saved on both sides).
template <auto Fn>
bool plain_call(const Target& target, Expect expect) {
  return run_plain(target, expect, [](const Target& t, Header* data) {
    const Ctx c{t.object, t.locals, data};
    if constexpr (std::is_void_v<typename MethodTraits<Fn>::result>) {
      [[clang::always_inline]] Fn(c);
      return std::int64_t{1};
    } else {
      [[clang::always_inline]] return static_cast<std::int64_t>(Fn(c));
    }
  });
}

template <auto Fn>
constexpr MethodInfo initial_info() {
  MethodInfo info{};
  info.entry = &MethodOf<Fn>::entry;
  if constexpr (MethodTraits<Fn>::enterable_by_name) {
    info.start = [](Frame* f, const Agent* a) { return f->body.coro = body_of<Fn>(Ctx{f->object, f->locals, a->data}); };
    if constexpr (MethodTraits<Fn>::plain) info.plain = &plain_call<Fn>;
  }
  return info;
}

// The method function of a coroutine method Fn: a distinct function per method.
template <auto Fn>
struct MethodOf {
  static inline MethodInfo info = initial_info<Fn>();
  static int entry(Agent* agent, Agent** successor, int list) { return run_method(info, agent, successor, list); }
};

// How a registration stands against another of the same name: a built method
// replaces a placeholder, a test-only method replaces either; two built (or
// two test-only) methods of one name stop the program.
enum class Registration : std::uint8_t { Placeholder, Built, TestOnly };

// Lists a method in the registry under (owner type, method name + '_' + agent
// type name). Call once, from a static initialiser beside the method. When
// slot is given, it holds the function of whichever registration of the name
// stands, in any order of registration.
void register_method(MethodInfo& info, MethodFn fn, std::int64_t owner_type, const char* method,
                     std::int64_t agent_type, std::int32_t serial, std::int32_t line,
                     Registration kind = Registration::Built, MethodSlot* slot = nullptr);

template <auto Fn>
bool register_method(std::int64_t owner_type, const char* method, std::int64_t agent_type, std::int32_t serial,
                     std::source_location loc = std::source_location::current()) {
  register_method(MethodOf<Fn>::info, &MethodOf<Fn>::entry, owner_type, method, agent_type, serial, line_of(loc));
  return true;
}

// --- Waiting ----------------------------------------------------------------

// Takes an ordered agent out of its order class (a wait ends the order).
void drop_order_class(Agent* a);

// The running body's frame, at a wait's point above 0 with no wait-until
// condition yet, takes the resume word of a plain wait (set_resume_point), and
// the agent notes `noted` as its waiting body: the running body at a
// plain wait, so that the pass resumes it without reading the frame; null
// where a wait-until condition follows.
inline void wait_cycles(std::int64_t n, std::int32_t label, std::coroutine_handle<> noted) {
  Agent* a = running.agent;
  assert(label > 0 && a->top->body.coro && !a->top->body.test);
  assert(!noted || noted == a->top->body.coro);
  a->cycle_count += static_cast<std::uint64_t>(n);
  a->execute_at_time = cycles_as_double(a->cycle_count) * a->cycle_time;
  set_resume_point(*a->top, label);
  a->waiting_body = noted;
  if (a->order_class) drop_order_class(a);
  running.code = kWaiting;
}

struct Wait : KernelAwaiter {
  std::int64_t cycles;
  std::int32_t label;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> self) const noexcept { wait_cycles(cycles, label, self); }
  void await_resume() const noexcept {}
};

// Waits n cycles of the agent's period; an ordered agent drops its order class.
inline Wait wait_for(std::int64_t n, std::source_location loc = std::source_location::current()) {
  return {{}, n, line_of(loc)};
}
inline Wait wait_for(std::int64_t n, Line label) { return {{}, n, label.value}; }

// Waits n cycles, then one more cycle at a time until the condition holds. The
// condition is tested by the kernel without resuming the body.
template <std::predicate P>
struct WaitUntil : KernelAwaiter {
  P condition;
  std::int64_t cycles;
  std::int32_t label;
  static bool test(const void* self) { return static_cast<const WaitUntil*>(self)->condition(); }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const noexcept {
    Agent* a = running.agent;
    a->saved_resume_point = label;
    wait_cycles(cycles, label, {});
    mark_condition(*a->top);
    a->top->body.test = &test;
    a->top->body.test_state = this;
  }
  void await_resume() const noexcept {}
};

template <std::predicate P>
WaitUntil<P> wait_until(P condition, std::source_location loc = std::source_location::current()) {
  return {{}, std::move(condition), 1, line_of(loc)};
}
template <std::predicate P>
WaitUntil<P> wait_until(std::int64_t n, P condition, std::source_location loc = std::source_location::current()) {
  return {{}, std::move(condition), n, line_of(loc)};
}
template <std::predicate P>
WaitUntil<P> wait_until(std::int64_t n, P condition, Line label) {
  return {{}, std::move(condition), n, label.value};
}

// --- Calls and transfers ----------------------------------------------------

// Pushes the callee's frame above the running one and returns the body to run
// now: the callee's, or none, and the kernel runs the callee at once.
std::coroutine_handle<> push_call(std::coroutine_handle<> callee, MethodFn fn, const Target& target, Expect expect);

// The same for the method standing in a slot, whose body is not made yet.
std::coroutine_handle<> push_slot_call(const MethodSlot& slot, const Target& target, Expect expect);

template <class R>
struct Call : KernelAwaiter {
  std::coroutine_handle<> callee;
  MethodFn fn;
  Target target;
  Expect expect;
  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<>) const noexcept {
    return push_call(callee, fn, target, expect);
  }
  R await_resume() const noexcept {
    if constexpr (!std::is_void_v<R>) return static_cast<R>(running.agent->returned_value);
  }
};

// A call of a plain method: run at once, or the kernel's way (see "Plain
// methods") with the function run by its coroutine body.
template <class R, auto Fn, class... Args>
struct PlainCall : KernelAwaiter {
  Target target;
  Expect expect;
  std::tuple<Args...> args;
  bool await_ready() const noexcept {
    if (running.list != 0) return false;
    return run_plain(target, expect, [this](const Target& t, Header* data) {
      return std::apply([&](const Args&... a) { return returned_by<Fn>(t, data, a...); }, args);
    });
  }
  // The rare ways (another list than 0, a failed callee), cold and out of
  // line: the block that calls it is laid out off the body's usual way.
  [[gnu::cold, gnu::noinline]] std::coroutine_handle<> await_suspend(std::coroutine_handle<>) const noexcept {
    if (failed()) return std::noop_coroutine();  // the callee ran and failed: the caller stops here
    Ctx c{target.object, target.locals, running.agent->data};
    return push_call(std::apply(body_of<Fn, Args...>, std::tuple_cat(std::tuple{c}, args)), &MethodOf<Fn>::entry,
                     target, expect);
  }
  R await_resume() const noexcept {
    if constexpr (!std::is_void_v<R>) return static_cast<R>(running.agent->returned_value);
  }
};

template <class R, auto Fn, class... Args>
auto call_as(Target target, Expect expect, Args... args) {
  if constexpr (MethodTraits<Fn>::plain) {
    return PlainCall<R, Fn, Args...>{{}, target, expect, {std::move(args)...}};
  } else {
    return Call<R>{{}, body_of<Fn>(Ctx{target.object, target.locals, running.agent->data}, std::move(args)...),
                   &MethodOf<Fn>::entry, target, expect};
  }
}

template <auto Fn, class... Args>
auto call(Target target, Args... args) {
  using R = typename MethodTraits<Fn>::result;
  return call_as<R, Fn>(target, expect_of<R>, std::move(args)...);
}

// Calls a method and uses its result as a condition: it must be 0 or 1.
template <auto Fn, class... Args>
auto test(Target target, Args... args) {
  return call_as<bool, Fn>(target, Expect::Truth, std::move(args)...);
}

// A call by the method function of whichever method stands for a name, which
// may be plain.
template <class R>
struct SlotCall : KernelAwaiter {
  const MethodSlot* slot;
  Target target;
  Expect expect;
  bool await_ready() const noexcept {
    return slot->plain && running.list == 0 && slot->plain(target, expect);
  }
  [[gnu::always_inline]] std::coroutine_handle<> await_suspend(std::coroutine_handle<>) const noexcept {
    if (failed()) [[unlikely]]
      return std::noop_coroutine();  // the callee ran and failed: the caller stops here
    return push_slot_call(*slot, target, expect);
  }
  R await_resume() const noexcept {
    if constexpr (!std::is_void_v<R>) return static_cast<R>(running.agent->returned_value);
  }
};

// Runs a plain method from another plain body: the same as a call of it,
// without a step; the caller tests failed() where the callee can fail.
template <auto Fn, class... Args>
typename MethodTraits<Fn>::result invoke(Target target, Args... args) {
  static_assert(MethodTraits<Fn>::plain, "only a plain method runs without a step");
  using R = typename MethodTraits<Fn>::result;
  Agent* a = running.agent;
  const Target* outer = std::exchange(running.plain, &target);
  if constexpr (std::is_void_v<R>) {
    Fn(Ctx{target.object, target.locals, a->data}, std::move(args)...);
    running.plain = outer;
    a->returned_value = 1;
  } else {
    const R value = Fn(Ctx{target.object, target.locals, a->data}, std::move(args)...);
    running.plain = outer;
    a->returned_value = static_cast<std::int64_t>(value);
    return value;
  }
}

// Replaces the running method by another in the same frame; it does not come
// back. Returns the body to run now, as push_call does.
std::coroutine_handle<> replace_body(std::coroutine_handle<> self, std::coroutine_handle<> target_body, MethodFn fn,
                                     const Target& target);

struct Transfer : KernelAwaiter {
  std::coroutine_handle<> body;
  MethodFn fn;
  Target target;
  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> self) const noexcept {
    return replace_body(self, body, fn, target);
  }
  void await_resume() const noexcept {}
};

// The same to the method standing in a slot, whose body is not made yet.
std::coroutine_handle<> replace_by_slot(std::coroutine_handle<> self, const MethodSlot& slot, const Target& target);

struct SlotTransfer : KernelAwaiter {
  const MethodSlot* slot;
  Target target;
  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> self) const noexcept {
    return replace_by_slot(self, *slot, target);
  }
  void await_resume() const noexcept {}
};

template <auto Fn, class... Args>
Transfer transfer(Target target, Args... args) {
  return {{}, body_of<Fn>(Ctx{target.object, target.locals, running.agent->data}, std::move(args)...),
          &MethodOf<Fn>::entry, target};
}

// --- Spawning and ending agents ---------------------------------------------

// A new agent-data structure of the given type, initialised: the count of 1 is
// the new agent's reference.
Header* new_agent_data(std::int64_t data_type);

// The data of a spawned agent: a new structure of data_type (the spawned
// method's agent type) holding every field that the running agent's data has
// under the same name: numbers and records by value, pointers through
// ptr_assign; arrays keep their initial values.
Header* spawn_data(std::int64_t data_type);

// The data of an agent spawned on a copy of an operation's record: a new
// structure of the operation's type holding every field of `operation` but its
// arrays.
Header* copy_data(Header* operation);

// Starts the body as a new agent on the target, behind the spawner's order.
void start_agent(Header* data, std::coroutine_handle<> body, MethodFn fn, const Target& target);

// Starts the method standing in the slot as start_agent does; a method whose
// body the slot can start has it made here, as its first visit would make it.
void start_slot_agent(Header* data, const MethodSlot& slot, const Target& target);

template <auto Fn, class... Args>
Header* start_on(Header* data, const Target& target, Args... args) {
  start_agent(data, body_of<Fn>(Ctx{target.object, target.locals, data}, std::move(args)...), &MethodOf<Fn>::entry,
              target);
  return data;
}

// Spawns a method as a new agent on the target, with the spawner's period,
// order class and priority, starting now. Its data is a new structure of
// data_type (the method's agent type) that holds the same-named fields of the
// spawner's data; it is returned for the spawner to set further fields. The
// spawner goes on at once; the new agent runs in the current pass.
template <auto Fn, class... Args>
Header* spawn(std::int64_t data_type, Target target, Args... args) {
  return start_on<Fn>(spawn_data(data_type), target, std::move(args)...);
}

// Spawns a method as spawn does, on a copy of an operation's record: the new
// agent's data is a new structure of the operation's type holding every field
// of `operation` but its arrays. Later changes of either do not reach the other.
template <auto Fn, class... Args>
Header* spawn_on_copy(Header* operation, Target target, Args... args) {
  return start_on<Fn>(copy_data(operation), target, std::move(args)...);
}

// Ends the agent from anywhere in its frame stack.
void finish_agent(Agent* agent);

struct EndAgent : KernelAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const noexcept { finish_agent(running.agent); }
  void await_resume() const noexcept {}
};
inline EndAgent end_agent() { return {}; }

// --- Ordering ---------------------------------------------------------------

// Takes an ordering step on a model variable: returns false to go on at once.
bool order_on(void* variable, std::uint64_t priority, std::int32_t label);

struct Order : KernelAwaiter {
  void* variable;
  std::uint64_t priority;
  std::int32_t label;
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<>) const noexcept { return order_on(variable, priority, label); }
  void await_resume() const noexcept {}
};

inline Order order(void* variable, std::uint64_t priority,
                   std::source_location loc = std::source_location::current()) {
  return {{}, variable, priority, line_of(loc)};
}
inline Order order(void* variable, std::uint64_t priority, Line label) { return {{}, variable, priority, label.value}; }

// --- Runtime errors ---------------------------------------------------------

struct Fail : KernelAwaiter {
  std::int32_t code;
  std::int32_t line;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const noexcept { fail_body(code, line); }
  void await_resume() const noexcept {}
};
inline Fail fail(std::int32_t code, Line line) { return {{}, code, line.value}; }

// A value used as a condition: 0 or 1, anything else is runtime error 15.
struct Truth : KernelAwaiter {
  std::int64_t value;
  std::int32_t line;
  bool await_ready() const noexcept { return value == 0 || value == 1; }
  void await_suspend(std::coroutine_handle<>) const noexcept { fail_body(15, line); }
  bool await_resume() const noexcept { return value == 1; }
};
inline Truth truth(std::int64_t value, std::source_location loc = std::source_location::current()) {
  return {{}, value, line_of(loc)};
}
inline Truth truth(std::int64_t value, Line line) { return {{}, value, line.value}; }

// --- Loops over arrays ------------------------------------------------------

// for (T& e : loop_over(array, n)) { ... }: runs the body once per element with
// a loop frame on the agent's stack whose locals are the current element. A
// wait inside the body leaves the loop frame on top, so the kernel resumes the
// loop where it waited.
template <class T>
class Loop {
 public:
  Loop(T* first, std::int32_t count, std::int32_t label) : first_(first), count_(count), label_(label) {}
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;
  ~Loop() {
    if (frame_ && agent_->top == frame_) pop();
  }

  class iterator {
   public:
    using difference_type = std::ptrdiff_t;
    using value_type = T;
    explicit iterator(Loop* loop) : loop_(loop) {}
    T& operator*() const { return *static_cast<T*>(loop_->frame_->locals); }
    iterator& operator++() {
      loop_->advance();
      return *this;
    }
    bool operator==(std::default_sentinel_t) const { return !loop_->frame_; }

   private:
    Loop* loop_;
  };

  iterator begin() {
    if (count_ > 0) push();
    return iterator{this};
  }
  std::default_sentinel_t end() const { return {}; }

 private:
  void push() {
    agent_ = running.agent;
    Frame* below = agent_->top;
    frame_ = take_frame();
    *frame_ = Frame{.resume_point = label_, .resume_high = 0, .body = FrameBody{below->body.coro},
                    .method = below->method, .loop_label = label_, .caller = below,
                    .object = below->object, .locals = first_, .loop_count = count_ - 1,
                    .stride = static_cast<std::int32_t>(sizeof(T))};
    agent_->top = frame_;
  }
  void advance() {
    if (frame_->loop_count == 0) return pop();
    --frame_->loop_count;
    frame_->locals = static_cast<char*>(frame_->locals) + frame_->stride;
    set_resume_point(*frame_, label_);
  }
  void pop() {
    agent_->top = frame_->caller;
    give_frame(frame_);
    frame_ = nullptr;
  }

  T* first_;
  std::int32_t count_;
  std::int32_t label_;
  Agent* agent_ = nullptr;
  Frame* frame_ = nullptr;
};

template <class T>
Loop<T> loop_over(T* first, std::int32_t count, std::source_location loc = std::source_location::current()) {
  return Loop<T>(first, count, line_of(loc));
}

}  // namespace kernel
