#include "kernel/agents.hpp"

#include <bit>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "kernel/callbacks.hpp"
#include "kernel/fatal.hpp"
#include "kernel/list_end.hpp"
#include "kernel/load_alone.hpp"
#include "kernel/pool.hpp"
#include "kernel/resumption.hpp"
#include "kernel/sleep.hpp"
#include "kernel/standby.hpp"

namespace kernel {
Frame* free_frames;
double time_pass;
std::uint64_t executions;
Agent list_end = [] {
  Agent end{};
  end.execute_at_time = std::numeric_limits<double>::max();
  return end;
}();
}  // namespace kernel

using kernel::list_end;
using kernel::time_pass;

namespace {

double time_now;     // kernel time
int list_count;
ScheduleList* lists;
int lists_bytes;  // the size lists was taken with, to give it back
Agent* free_agents;

template <class Record>
Record* new_record() {
  auto* r = new (std::nothrow) Record{};
  if (!r) error("Out of Memory");
  return r;
}

Agent* take_agent() {
  if (Agent* a = free_agents) {
    free_agents = a->next;
    return a;
  }
  return new_record<Agent>();
}

void insert_after(ScheduleList& l, Agent* p, Agent* a) {
  a->prev = p;
  a->next = p->next;
  (p->next != &list_end ? p->next->prev : l.tail) = a;
  p->next = a;
}

// insert_after at the list's last agent, whose next is the list's end.
void append(ScheduleList& l, Agent* last, Agent* a) {
  a->prev = last;
  a->next = &list_end;
  last->next = a;
  l.tail = a;
}

void insert_head(ScheduleList& l, Agent* a) {
  a->prev = nullptr;
  a->next = l.head;
  (l.head != &list_end ? l.head->prev : l.tail) = a;
  l.head = a;
}

std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }

// The first cycle of an agent started at `start` with this period: the least
// count whose time (count x period) is not before the start. Agents started
// together (the spawns of a pass) share the last answer, which spares them the
// division.
struct FirstCycle {
  double start = std::numeric_limits<double>::quiet_NaN();  // matches no start
  double period = 0.0;
  std::uint64_t count = 0;
  double time = 0.0;
};
FirstCycle last_first_cycle;

// Takes the numbers' bits, so that the callers' test of them loads them as
// integers only.
[[gnu::noinline, clang::preserve_most]] void new_first_cycle(std::uint64_t start_bits, std::uint64_t period_bits) {
  const auto start = std::bit_cast<double>(start_bits);
  const auto period = std::bit_cast<double>(period_bits);
  FirstCycle& c = last_first_cycle;
  double quotient = start / period;
  auto count = static_cast<std::uint64_t>(quotient);
  if (quotient > kernel::cycles_as_double(count)) ++count;
  c = {start, period, count, period * kernel::cycles_as_double(count)};
}

// The last answer serves a start and a period with the same bits as its own,
// compared in one test (-0 and +0, equal numbers with other bits, give the
// same answer anyway).
const FirstCycle& first_cycle(double start, double period) {
  const FirstCycle& c = last_first_cycle;
  if (((bits_of(start) ^ bits_of(c.start)) | (bits_of(period) ^ bits_of(c.period))) != 0) [[unlikely]]
    new_first_cycle(bits_of(start), bits_of(period));
  return c;
}

// Starts loading, while a body runs, what the next visits read first. The
// successor's first line (time, links, top frame, its bottom frame's resume
// word and body, the top frame of most agents) was loaded so while the last
// body ran: its links are at hand, and the loads go a visit further, to the
// first line of the agent after it and the frame of the body the successor's
// visit resumes (whose first lines a resumption reads; null loads nothing).
inline void prefetch_visits(const Agent* successor) {
  __builtin_prefetch(successor->next);
  __builtin_prefetch(successor->waiting_body.address());
}

// The agent stops the walk from the tail when it may stand directly behind p:
// behind any unordered agent, and an ordered one behind an agent of its own
// class and no lower priority (an unordered agent has no class to share).
bool stands_behind(const Agent* a, const Agent* p) {
  return !p->order_class || (p->order_class == a->order_class && a->order_priority <= p->order_priority);
}

}  // namespace

namespace kernel {

double kernel_time() { return time_now; }
void set_schedule_list_count(int n) { list_count = n; }
int schedule_list_count() { return list_count; }
ScheduleList& schedule_list(int i) { return lists[i]; }

namespace {
[[clang::preserve_most]] void add_frame() {
  give_frame(new (pool::take(pool::size_class(static_cast<std::uint32_t>(sizeof(Frame))))) Frame{});
}
}  // namespace
const KeepingCall<> add_new_frame = &add_frame;

void reset() {
  time_now = time_pass = 0.0;
  ++executions;
  bodies_failed = false;
  list_count = 0;
  lists = nullptr;
  clear_sleep_lists();
  forget_structures();
  clear_runtime_callbacks();
}

}  // namespace kernel

namespace {

// A new agent outside any list, every field of its record and of its bottom
// frame (on top, the method's own frame on the object) written.
Agent* new_agent(Header* data, Header* object, void* locals, double period, double start) {
  Agent* a = take_agent();
  const FirstCycle& first = first_cycle(start, period);
  a->execute_at_time = first.time;
  a->next = nullptr;
  a->top = &a->bottom;
  a->cycle_count = first.count;
  a->cycle_time = period;
  a->order_class = nullptr;
  a->waiting_body = {};
  a->data = data;
  a->returned_value = 0;
  a->bottom = Frame{.resume_point = 0, .resume_high = -1, .body = kernel::FrameBody{}, .method = nullptr,
                    .loop_label = 0, .caller = nullptr, .object = object, .locals = locals, .loop_count = -1,
                    .stride = 0};
  a->saved_resume_point = 0;
  a->prev = nullptr;
  a->order_priority = 0;
  return a;
}

void add_to_list(ScheduleList& l, Agent* agent) {
  for (Agent* p = l.tail; p; p = p->prev) {
    if (stands_behind(agent, p)) {
      insert_after(l, p, agent);
      return;
    }
  }
  insert_head(l, agent);
}

// The agent's frames go back to the frame free list (the bottom one stays in
// its record), their bodies retired.
void give_back_frames(Agent* agent) {
  Frame* f = agent->top;
  agent->top = nullptr;
  while (f) {
    Frame* below = f->caller;
    if (f->loop_label == 0 && f->body.coro) kernel::retire(f->body.coro);
    if (f != &agent->bottom) kernel::give_frame(f);
    f = below;
  }
}

// The agent's record goes back to the free list.
void give_back_record(Agent* agent) {
  agent->next = free_agents;
  free_agents = agent;
}

// The agent's frames (their bodies retired) and its record go back to the
// free lists.
void give_back_records(Agent* agent) {
  give_back_frames(agent);
  give_back_record(agent);
}

// Takes the agent out of the list, its own links left as they are.
void unlink_from_list(ScheduleList& l, Agent* agent) {
  Agent* prev = agent->prev;
  Agent* next = agent->next;
  (prev ? prev->next : l.head) = next;
  (next != &list_end ? next->prev : l.tail) = prev;
}

void remove_from_list(ScheduleList& l, Agent* agent) {
  unlink_from_list(l, agent);
  agent->prev = agent->next = nullptr;
}

}  // namespace

namespace kernel {

namespace {

// The agent stands where `old` stood in the list; old's links are left.
void replace_in_list(ScheduleList& l, Agent* old, Agent* a) {
  a->prev = old->prev;
  a->next = old->next;
  (a->prev ? a->prev->next : l.head) = a;
  (a->next != &list_end ? a->next->prev : l.tail) = a;
}

// The pass, going on with `old` next, goes on with `a` instead.
void take_successor(const Agent* old, Agent* a) {
  if (pass_next && *running.successor == old) *running.successor = a;
}

Agent* new_stand_in(std::uint64_t count, int list) {
  Agent* r = take_agent();
  r->execute_at_time = kAsleep;
  r->top = nullptr;
  r->cycle_count = count;
  r->cycle_time = 1.0;
  r->order_class = nullptr;
  r->order_priority = 0;
  r->waiting_body = {};
  r->data = nullptr;
  r->run = r;
  r->run_list = list;
  return r;
}

// A run of the one sleeper `lone`, whose stand-in takes its place in list
// `list`.
Agent* start_run(Agent* lone, int list) {
  Agent* r = new_stand_in(lone->cycle_count, list);
  replace_in_list(lists[list], lone, r);
  r->run_head = r->run_tail = lone;
  lone->prev = lone->next = nullptr;
  lone->run = r;
  return r;
}

// The sleeper, out of the list, joins the end of run r.
void append_to_run(Agent* r, Agent* a) {
  a->prev = r->run_tail;
  a->next = nullptr;
  r->run_tail->next = a;
  r->run_tail = a;
  a->run = r;
}

// A stand-in goes back to the free list as a plain record.
void give_back_stand_in(Agent* r) {
  r->run = r->run_head = r->run_tail = nullptr;
  give_back_record(r);
}

}  // namespace

void join_run(Agent* a) {
  Agent* behind = a->prev;
  if (!behind || behind->execute_at_time != kAsleep) return;  // it sleeps alone, in the list
  assert(behind->cycle_count == a->cycle_count);
  // The sleeper behind, alone so far, and this one start a run.
  if (!stands_in(*behind)) behind = start_run(behind, running.list);
  unlink_from_list(lists[running.list], a);
  append_to_run(behind, a);
}

void leave_run(Agent* a) {
  Agent* r = run_of(a);
  ScheduleList& l = lists[r->run_list];
  Agent* before = a->prev;
  Agent* after = a->next;
  a->cycle_count = r->cycle_count;
  a->run = nullptr;
  if (!before && !after) {
    replace_in_list(l, r, a);
    take_successor(r, a);
    give_back_stand_in(r);
    return;
  }
  if (!before) {
    r->run_head = after;
    after->prev = nullptr;
    after->run = r;
    if (r->prev)
      insert_after(l, r->prev, a);
    else
      insert_head(l, a);
    take_successor(r, a);
    return;
  }
  before->next = nullptr;
  Agent* const tail = r->run_tail;
  r->run_tail = before;
  insert_after(l, r, a);
  if (!after) return;
  // The sleepers behind the woken one stand in a run of their own, behind it.
  Agent* rest = new_stand_in(r->cycle_count, r->run_list);
  rest->run_head = after;
  rest->run_tail = tail;
  after->prev = nullptr;
  after->run = rest;
  insert_after(l, a, rest);
}

Agent* merge_runs(Agent* r, Agent* behind, int list) {
  if (!stands_in(*r)) r = start_run(r, list);
  unlink_from_list(lists[list], behind);
  if (!stands_in(*behind)) {
    append_to_run(r, behind);
    return r;
  }
  r->run_tail->next = behind->run_head;
  behind->run_head->prev = r->run_tail;
  r->run_tail = behind->run_tail;
  give_back_stand_in(behind);
  return r;
}

void drop_from_run(Agent* a) {
  Agent* r = run_of(a);
  if (!a->prev && a->next) a->next->run = r;
  (a->prev ? a->prev->next : r->run_head) = a->next;
  (a->next ? a->next->prev : r->run_tail) = a->prev;
  a->cycle_count = r->cycle_count;
  a->run = nullptr;
  a->prev = a->next = nullptr;
  if (r->run_head) return;
  take_successor(r, r->next);
  unlink_from_list(lists[r->run_list], r);
  give_back_stand_in(r);
}

}  // namespace kernel

Agent* create_agent_g(Header* data, Header* object, void* locals, double period, double start) {
  return new_agent(data, object, locals, period, start);
}

namespace kernel {

namespace {

// A new agent record for the empty free list. It keeps the caller's general
// registers (as kernel/keeping_call.hpp's calls do; called directly, these
// functions of this file never pass a lazy-binding stub), as the list walk of
// a spawn that does not stand last and the first cycle of a new start do, so
// that a spawn saves no registers for them.
[[clang::preserve_most]] void add_agent_record() {
  free_agents = new_record<Agent>();  // its next is null
}
[[clang::preserve_most]] void add_spawn_to_list(ScheduleList& l, Agent* agent) { add_to_list(l, agent); }

// The agent takes the spawner's period, order class and priority and a
// spawn's first cycle, and stands in list 0 where a spawn stands.
[[gnu::always_inline]] inline void stand_as_spawn(Agent* a, const Agent& spawner) {
  const FirstCycle& first = first_cycle(time_pass, spawner.cycle_time);
  a->execute_at_time = first.time;
  a->cycle_count = first.count;
  a->cycle_time = spawner.cycle_time;
  a->order_class = spawner.order_class;
  a->order_priority = spawner.order_priority;
  // A spawn mostly stands behind the list's last agent, where add_to_list's
  // walk would stop at once: it is appended there.
  ScheduleList& l = lists[0];
  if (Agent* last = l.tail; last && stands_behind(a, last)) [[likely]]
    append(l, last, a);
  else
    add_spawn_to_list(l, a);
}

// add_spawned_agent, inlined into the spawn of a running agent.
[[gnu::always_inline]] inline Agent* spawned_agent(Header* data, MethodFn fn, std::coroutine_handle<> body,
                                                   Header* object, void* locals, const Agent& spawner) {
  if (!free_agents) [[unlikely]]
    add_agent_record();
  // What the agent's visits, waits and calls read before they write it: its
  // links are the list insertion's, its saved resume point and returned value
  // are written by the waits and calls that read them.
  Agent* a = free_agents;
  free_agents = a->next;
  a->top = &a->bottom;
  a->waiting_body = {};
  a->data = data;
  start_method_frame(a->bottom, fn, body, nullptr, object, locals);
  stand_as_spawn(a, spawner);
  return a;
}

// The running spawner's pass goes on with the new agent when it stands right
// behind the spawner.
[[gnu::always_inline]] inline void keep_successor(const Agent* spawner, Agent* a) {
  if (spawner->next == a) *running.successor = a;
}

}  // namespace

Agent* add_spawned_agent(Header* data, MethodFn fn, std::coroutine_handle<> body, Header* object, void* locals,
                         const Agent& spawner) {
  return spawned_agent(data, fn, body, object, locals, spawner);
}

void start_agent(Header* data, std::coroutine_handle<> body, MethodFn fn, const Target& target) {
  Agent* spawner = running.agent;
  Agent* a = spawned_agent(data, fn, body, load_alone(target.object), load_alone(target.locals), *spawner);
  keep_successor(spawner, a);
}

void start_slot_agent(Header* data, const MethodSlot& slot, const Target& target) {
  Agent* spawner = running.agent;
  Agent* a = spawned_agent(data, slot.fn, {}, load_alone(target.object), load_alone(target.locals), *spawner);
  keep_successor(spawner, a);
  if (slot.start) slot.start(&a->bottom, a);
}

void start_again(Agent* a) {
  Agent* spawner = running.agent;
  stand_as_spawn(a, *spawner);
  keep_successor(spawner, a);
}

void leave_pass_standing_by(Agent* a, std::int32_t label) {
  set_resume_point(*a->top, label);
  a->waiting_body = {};
  a->execute_at_time = kStandingBy;
  unlink_from_list(lists[running.list], a);
  running.code = kMoved;
}

// A spawn by the agent would take its period, order class and priority, and
// the pass's time it already has (it is running); its place is found with the
// agent still in the list, as the spawn's would be.
void stand_where_spawned(Agent* a, std::int32_t label) {
  set_resume_point(*a->top, label);
  a->waiting_body = {};
  running.code = kMoved;
  ScheduleList& l = lists[0];
  Agent* p = l.tail;
  while (!stands_behind(a, p)) p = p->prev;  // a stands behind itself at the latest
  if (p == a) {
    *running.successor = a;
    return;
  }
  unlink_from_list(l, a);
  insert_after(l, p, a);
}

// A running agent ends: it is not asleep. Its links are left as they are:
// the free list links it again, a spawn's insertion writes both.
void remove_ended_agent(Agent* agent) {
  unlink_from_list(lists[0], agent);
  release_and_collect(agent->data);
  give_back_records(agent);
}

namespace {

// The ended agent leaves the pass: it is the running one, not asleep; its
// data, returned, is released last.
Header* leave_pass(Agent* agent) {
  running.code = kEnded;
  unlink_from_list(lists[0], agent);
  return agent->data;
}

// The end of an agent that leaves frames or a body on its stack (it ends by
// end_agent, inside its body or a callee's). Reached by a jump from
// finish_agent, whose other ends so keep no register for it. Mostly the agent
// ends so at a step of its bottom body, inside a resumption that has retired
// nothing: that body, suspended at the step, is destroyed after the data's
// release, where the resumption's end would destroy it were it retired
// (nothing is given back or taken between the two).
[[gnu::noinline]] void finish_with_frames(Agent* agent) {
  Header* data = leave_pass(agent);
  if (agent->top == &agent->bottom && agent == running.agent && resuming && retired.count == 0) [[likely]] {
    const std::coroutine_handle<> body = agent->bottom.body.coro;
    agent->top = nullptr;
    give_back_record(agent);
    release_and_collect(data);
    return body.destroy();
  }
  give_back_frames(agent);
  give_back_record(agent);
  release_and_collect(data);
}

}  // namespace

// remove_ended_agent, here beside it so that the end of an agent is one call.
// Its data is released last, as a call in tail position (the release gives
// no frame or agent back).
void finish_bare_agent(Agent* agent) {
  Header* data = leave_pass(agent);
  agent->top = nullptr;
  give_back_record(agent);
  release_and_collect(data);
}

void finish_agent(Agent* agent) {
  if (agent->top != &agent->bottom || agent->bottom.body.coro) [[unlikely]]
    return finish_with_frames(agent);
  finish_bare_agent(agent);
}

}  // namespace kernel

int destroy_agent_g(Agent* agent) {
  if (agent->execute_at_time == kernel::kAsleep) [[unlikely]]
    kernel::leave_sleep_list(agent);
  if (agent->run) [[unlikely]]
    kernel::drop_from_run(agent);
  give_back_records(agent);
  return 0;
}

int agent_list_add_g(Agent* agent, int list) {
  add_to_list(lists[list], agent);
  return 1;
}

int agent_list_remove_g(Agent* agent, int list) {
  if (agent->run) [[unlikely]]
    kernel::drop_from_run(agent);
  else
    remove_from_list(lists[list], agent);
  return 1;
}

int T_initialize_execution() {
  if (list_count == 0) {
    cb_code_runtime_error(23, 0);
    return 0;
  }
  if (lists) alloc_node(lists, lists_bytes);
  lists_bytes = static_cast<int>(sizeof(ScheduleList)) * list_count;
  lists = static_cast<ScheduleList*>(alloc_node(nullptr, lists_bytes));
  for (int i = 0; i < list_count; ++i) lists[i] = {&list_end, nullptr};
  kernel::clear_sleep_lists();
  time_now = 0.0;
  ++kernel::executions;
  return 1;
}

int T_inject(void* data, void* object, MethodFn method, double period) {
  int code = !data ? 13 : !object ? 24 : !method ? 14 : !(period > 0.0) ? 22 : 0;
  if (code) {
    cb_code_runtime_error(code, 0);
    return 0;
  }
  Header* object_header = header_of(object);
  Agent* a = create_agent_g(header_of(data), object_header, object_header, period, time_now);
  ++a->data->refcount;
  a->top->method = method;
  kernel::set_resume_point(*a->top, -1);
  agent_list_add_g(a, 0);
  return 1;
}

namespace {

// The bits of the agent's execute time, loaded as an integer (not as a double
// and moved), for the pass's tests of them.
std::uint64_t time_bits(const Agent* a) {
  std::uint64_t bits;
  std::memcpy(&bits, &a->execute_at_time, sizeof bits);
  return bits;
}

// One pass at the kernel's time: false when a body aborts it, else its next
// time is left in `next_time`. Apart from the loop of passes, whose bound the
// walk would otherwise reload after every resumption.
template <bool CheckFailed>
[[gnu::noinline]] bool run_pass(double& next_time) {
  const double now = time_now;  // no method changes it
  const std::uint64_t now_bits = bits_of(now);
  time_pass = now;
  // The next time lies beside the successor slot, whose address the running
  // record holds: the compiler keeps it in memory, where the pass updates it,
  // instead of saving and restoring a register around every resumption. So
  // do the pass's time, which only a visit that is not due compares (the due
  // test has its bits in a register), the cycle every sleeper the pass
  // reaches moves on to, whose time joins the search for the next time once,
  // after the walk, and the mark of a sleeper reached, written once for each
  // run of sleepers.
  struct {
    Agent* successor;
    double next = 1e20;
    double now;
    std::uint64_t sleeper_cycle;
    bool sleepers_reached = false;
  } pass;
  pass.now = now;
  pass.sleeper_cycle = kernel::cycle_after_pass(now);
  double& next = pass.next;
  kernel::pass_next = &next;
  kernel::resuming = true;  // for the whole pass, not set again for each resumption
  kernel::running.code = kAgain;  // no abort left from before: the resumptions do not clear it
  for (int i = 0; i < list_count; ++i) {
    // The successor slot and the list are the same for every agent of the
    // list: the running record takes them once.
    Agent*& successor = pass.successor;
    kernel::running.successor = &successor;
    kernel::running.list = i;
    Agent* a = lists[i].head;
    for (;;) {
      // Most agents of a pass are due: one test of the time's bits lets them
      // through. A time equal to the pass's with other bits (-0 for +0) is
      // told by the comparisons, as is every other time.
      if (time_bits(a) != now_bits) [[unlikely]] {
        // The next time is never before the pass's (every time it takes is
        // a wait's end or a later agent's), so a time past it is not due;
        // sleepers (infinite) and the list's end are such times.
        const double at = a->execute_at_time;
        if (at > next) {
          if (at == kernel::kAsleep) [[unlikely]] {
            // A sleeper stands in a list alone or as the stand-in of a run:
            // the one reached moves on, and the sleepers right behind it,
            // reached with it, join it in one run.
            pass.sleepers_reached = true;
            a->cycle_count = pass.sleeper_cycle;
            while (time_bits(a->next) == bits_of(kernel::kAsleep)) [[unlikely]]
              a = kernel::merge_runs(a, a->next, i);
            a = a->next;
            continue;
          }
          if (a == &list_end) break;
          a = a->next;
          continue;
        }
        if (at > pass.now) {  // not due, and not after the next time
          next = at;
          a = a->next;
          continue;
        }
        if (at < pass.now) error("Bad agent execution time");
      }
      successor = a->next;
      prefetch_visits(successor);
      const int code = kernel::run_top<CheckFailed>(a, &successor, i);
      if (code == kWaiting) [[likely]] {
        const double later = a->execute_at_time;
        next = later < next ? later : next;
        a = successor;
      } else if (static_cast<unsigned>(code - kMoved) <= kEnded - kMoved) {  // moved or ended
        a = successor;
      } else if (code == kAbort) {
        kernel::resuming = false;
        kernel::pass_next = nullptr;
        return false;
      }  // else examine the same agent again
    }
  }
  if (pass.sleepers_reached) {
    const double woken_at = kernel::cycles_as_double(pass.sleeper_cycle);
    if (woken_at < next) next = woken_at;
  }
  kernel::resuming = false;
  kernel::pass_next = nullptr;
  next_time = next;
  return true;
}

// The passes up to t, after T_execute_until's checks. CheckFailed: a frame
// may hold a failed body, which its entry reports again; without it no frame
// does. A body fails inside a pass only in that pass's resumption, which then
// aborts it, so the flag is read again only after each pass's callbacks.
template <bool CheckFailed>
[[gnu::noinline]] int execute_passes(double t) {
  do {
    double next;
    if (!run_pass<CheckFailed>(next)) return 0;
    time_now = next < t ? next : t;
    cb_elapse(time_now);
    if (!CheckFailed && kernel::bodies_failed && time_now < t) [[unlikely]]
      return execute_passes<true>(t);
  } while (time_now < t);
  return 1;
}

}  // namespace

int T_execute_until(double t) {
  if (t < time_now) {
    cb_code_runtime_error(25, 0);
    return 0;
  }
  if (t == time_now) return 1;
  return kernel::bodies_failed ? execute_passes<true>(t) : execute_passes<false>(t);
}

float get_clock() { return static_cast<float>(time_pass); }

void T_dump_sched_list(int list, Agent* current, Agent* next) {
  std::fprintf(stderr, "Sched list (agent,order_class,order_priority,execute_at_time) at time %f\n", time_pass);
  std::fprintf(stderr, "---------------------------------------------\n");
  // A run's first sleeper stands where the pass would go on with its run.
  if (next && kernel::stands_in(*next)) next = next->run_head;
  kernel::for_each_agent_of(list, [&](const Agent& a) {
    const char* mark = &a == current ? " C " : &a == next ? " N " : "   ";
    std::fprintf(stderr, "%s(%p,%p,%d,%f)\n", mark, static_cast<void*>(a.data), a.order_class,
                 static_cast<int>(a.order_priority), a.execute_at_time);
  });
}
