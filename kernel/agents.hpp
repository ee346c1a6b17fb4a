// Agents, method frames, schedule lists and the kernel pass.
//
// An agent is a thread of control of the model: it carries a data structure of
// its agent type, a stack of method frames, a period and the time it runs next.
// Agents stand in schedule lists ordered by order class and priority (not by
// time); each pass calls every agent that is due, in list order, and acts on
// the return code of its top frame's method.
#pragma once

#include <bit>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel/keeping_call.hpp"
#include "kernel/structures.hpp"

struct Agent;

// A method function: (agent, successor slot, list index) -> return code 0..5.
using MethodFn = int (*)(Agent* agent, Agent** successor, int list);

// Return codes of a method to the kernel.
enum ReturnCode : int {
  kAgain = 0,     // examine the same agent again
  kAbort = 1,     // T_execute_until returns 0 at once
  kMoved = 2,     // go on with the successor
  kWaiting = 3,   // the agent waits; its time joins the search for the next time
  kSwitched = 4,  // the top frame changed: call it now
  kEnded = 5,     // the agent is gone; go on with the successor
};

namespace kernel {

// What a suspended coroutine body expects when its frame is called again.
enum class Expect : std::uint8_t { None, Void, Truth, Value };

// The coroutine side of a frame: the body that runs the frame's method and
// what the body is waiting for. Loop frames share their method's body.
struct FrameBody {
  std::coroutine_handle<> coro;
  bool (*test)(const void*) = nullptr;  // wait-until condition, tested at the saved resume point
  const void* test_state = nullptr;
  std::int32_t failed_line = 0;
  std::int32_t failed_code = 0;         // a runtime error the body stopped on (reported again)
};

}  // namespace kernel

// A frame from the pool starts a cache line, and what a visit and a
// resumption read of it lies in that line: the resume point, the body, the
// method and the caller. The resume point and the body come first, so that
// the agent's bottom frame has them in the agent's first line (see Agent).
struct Frame {
  std::int32_t resume_point;  // -1 injected, 0 start, N after a wait at line N, -N after a call at line N
  std::int32_t resume_high;   // the high half of the resume word (kernel::resume_word): 0 or -1
  kernel::FrameBody body;
  MethodFn method;
  std::int32_t loop_label;    // 0 for a method's own frame
  kernel::Expect expect;      // kind of the result of the frame's last call (read while it is pending)
  Frame* caller;              // also the link of the frame free list
  Header* object;             // also the data the running method reaches
  void* locals;
  std::int32_t loop_count;    // a loop frame's iterations left after the current one
  std::int32_t stride;
};

namespace kernel {

// The resume word: the frame's resume point and the half above it, read as
// one signed number. It is above 0 only where the resume point is, the body
// is set and it has no wait-until condition: the pass resumes such a body
// without looking further. So every kernel writer of a resume point writes the
// word (set_resume_point): a point below 0 with the high half -1; a point
// above 0 with the high half 0 only on the running body's frame (whose body is
// set) outside a wait-until, whose condition marks the word below 0 after
// (mark_condition); a point of 0 either way. A frame of create_agent_g starts
// with the high half -1, so that a point its maker writes alone (an injected
// agent's, a test's) never reads as a plain wait's.
static_assert(std::endian::native == std::endian::little && offsetof(Frame, resume_point) == 0 &&
                  offsetof(Frame, resume_high) == 4,
              "the resume point is the resume word's low half");
inline std::int64_t resume_word(const Frame& f) {
  std::int64_t word;
  std::memcpy(&word, &f, sizeof word);
  return word;
}
inline void set_resume_point(Frame& f, std::int32_t point) {
  const std::int64_t word = point;
  std::memcpy(&f, &word, sizeof word);
}
inline void mark_condition(Frame& f) { f.resume_high = -1; }

// Writes a method's own frame as a call or a spawn starts it: every field read
// before its next write. The wait-until state, the pending call's kind and the
// failed line are written with what marks them (the test, a call of the
// method, its failed code), the loop fields only in a loop frame.
inline void start_method_frame(Frame& f, MethodFn fn, std::coroutine_handle<> body, Frame* caller, Header* object,
                               void* locals) {
  set_resume_point(f, 0);
  f.method = fn;
  f.body.coro = body;
  f.body.test = nullptr;
  f.body.failed_code = 0;
  f.loop_label = 0;
  f.caller = caller;
  f.object = object;
  f.locals = locals;
}

}  // namespace kernel

// An agent's first cache line holds all that the pass's visit of an agent at
// a plain wait and the wait itself read and write: its time, its successor,
// its top frame, its period and count, its order class, the body the visit
// resumes and its bottom frame's resume word (the top frame of most agents the
// pass visits). So the visit of an agent waiting in a callee does not read the
// callee's frame. The rest of the bottom frame fills the second line; the
// third holds what calls, ends, moves and sleeps read (its data, the returned
// value, the back link); the fourth the wait-until's resume point.
struct alignas(64) Agent {
  double execute_at_time;
  Agent* next;                // also the link of the agent free list
  Frame* top;
  std::uint64_t cycle_count;
  double cycle_time;
  void* order_class;          // null: not ordered
  // The top frame's body while the agent waits at a plain wait (its resume
  // word above 0), which the pass resumes without looking at the frame; else
  // null. It counts only between resumptions: every step that gives control
  // back to the pass leaves it so (the plain waits write the body, the other
  // steps that keep the agent write null), and every new agent starts with
  // null.
  std::coroutine_handle<> waiting_body;
  Frame bottom;               // the frame the agent starts with, below every other
  Header* data;
  std::int64_t returned_value;
  Agent* prev;
  std::uint64_t order_priority;
  Agent* sleep_next = nullptr;   // asleep (kernel/sleep.hpp): the next sleeper of its list
  Agent** sleep_link = nullptr;  // asleep: the link that points to it
  std::int32_t saved_resume_point;
  // Asleep beside other sleepers: the sleeper stands in a run of them, whose
  // stand-in holds their place in the schedule list (within the run, `prev`
  // and `next` link the sleepers in list order); a sleeper alone stands in the
  // list itself. Set for every sleeper of a run, it names the run in the
  // run's first sleeper only (the others' may be stale); a stand-in's run is
  // itself.
  Agent* run = nullptr;
  Agent* run_head = nullptr;  // a stand-in: its first and last sleepers
  Agent* run_tail = nullptr;
  std::int32_t run_list = 0;  // a stand-in: the schedule list it stands in
};
static_assert(offsetof(Frame, object) == 64, "a pool frame's hot fields fill its first line");
static_assert(offsetof(Agent, waiting_body) + sizeof(std::coroutine_handle<>) <= 64 &&
                  offsetof(Agent, bottom) + sizeof(std::int64_t) <= 64,
              "a visit at a plain wait and the wait read and write one line");
static_assert(sizeof(Agent) == 256, "an agent takes four lines");

struct ScheduleList {
  Agent* head;
  Agent* tail;
};

namespace kernel {

double kernel_time();
// The start time of the current (or last) pass; the kernel alone writes it.
extern double time_pass;
inline double pass_time() { return time_pass; }
void set_schedule_list_count(int n);
int schedule_list_count();
ScheduleList& schedule_list(int i);

// The frames above an agent's bottom one come from the kernel's free list
// (linked through `caller`), else as new records from the pool; whoever takes
// one writes every field read before its next write. A new record goes to
// the empty free list by a keeping call (kernel/keeping_call.hpp).
extern Frame* free_frames;
extern const KeepingCall<> add_new_frame;
inline Frame* take_frame() {
  Frame* f = free_frames;
  if (!f) [[unlikely]] {
    add_new_frame();
    f = free_frames;
  }
  free_frames = f->caller;
  return f;
}
inline void give_frame(Frame* f) {
  f->caller = free_frames;
  free_frames = f;
}

// Destroys a method body, or, while a body is running, once it has suspended
// (a body is never destroyed inside its own resumption).
void retire(std::coroutine_handle<> body);

// A cycle count as a double, exactly as the conversion of the unsigned count;
// below 2^63 (every count a run reaches) by the one-instruction signed
// conversion.
inline double cycles_as_double(std::uint64_t n) {
  return n >> 63 ? static_cast<double>(n) : static_cast<double>(static_cast<std::int64_t>(n));
}

// A spawned agent on list 0: its bottom frame starts `fn` (with its body, when
// made) on the object; it has the spawner's period, order class and priority
// and starts at the pass's time.
Agent* add_spawned_agent(Header* data, MethodFn fn, std::coroutine_handle<> body, Header* object, void* locals,
                         const Agent& spawner);

// The end of an agent on list 0: it leaves the list, its data loses the
// agent's reference and is collected, its records go to the free lists.
void remove_ended_agent(Agent* agent);

// A stand-in for a run of sleepers: it stands in their place in its schedule
// list, asleep, unordered and never run, and the pass that reaches it moves
// its count on for all of them.
inline bool stands_in(const Agent& a) { return a.run == &a; }

// The running agent, asleep since its wait began, joins the sleepers right
// behind it: the run of them, or with a sleeper alone there a new run in that
// one's place (the pass has reached them, so their count is the agent's); with
// none there it sleeps alone in the list.
void join_run(Agent* a);
// The sleeper leaves its run and stands in the list where its run held its
// place; the pass goes on with it where it goes on with that run.
void leave_run(Agent* a);
// The sleeper leaves its run and the list.
void drop_from_run(Agent* a);
// The pass has reached r (a run, or a sleeper alone) of list `list` and the
// sleepers right behind it (the same): one run holds them all, returned.
[[gnu::noinline]] Agent* merge_runs(Agent* r, Agent* behind, int list);

// The stand-in of the sleeper's run, named by the run's first sleeper.
inline Agent* run_of(const Agent* a) {
  while (a->prev) a = a->prev;
  return a->run;
}

// An agent's cycle count; a sleeper's is its run's.
inline std::uint64_t cycle_count_of(const Agent& a) { return a.run ? run_of(&a)->cycle_count : a.cycle_count; }

// Forgets every agent, frame list and schedule list and every live structure's
// bookkeeping: a fresh kernel (used between tests).
void reset();

// The count of the kernel's resets and new executions (T_initialize_execution):
// state kept outside the kernel for the agents of a run is stale once it moves.
extern std::uint64_t executions;

}  // namespace kernel

Agent* create_agent_g(Header* data, Header* object, void* locals, double period, double start);
int destroy_agent_g(Agent* agent);
int agent_list_add_g(Agent* agent, int list);
int agent_list_remove_g(Agent* agent, int list);
int T_initialize_execution();
int T_inject(void* data, void* object, MethodFn method, double period);
int T_execute_until(double t);
float get_clock();
void T_dump_sched_list(int list, Agent* current, Agent* next);
