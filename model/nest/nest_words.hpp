// Words and small helpers shared by the nest methods: the build's nest
// configuration, the current cycle as a model word, the objects behind the
// nest's pointers, the searches of the L2 and L1.5 read/claim machines by
// request id, the queues kept in arrival order and the fatal stops after a
// message.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <source_location>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::nest {

constexpr bool kFourThreads = CORVANE_THREADS == 4;

// The current cycle as a model word.
inline std::int64_t now() { return static_cast<std::int64_t>(cycle()); }

// The slot of cycle t + d in a ring of N slots, for a cycle t (never
// negative) and an offset d above -N: the cycle's unsigned remainder, which
// needs none of the sign's fix-up of a signed one. A cycle before the first
// lap (t + d < 0) lands where ring_index puts it.
template <class Slot, std::size_t N>
Slot& cycle_slot(Slot (&ring)[N], std::int64_t t, std::int64_t d = 0) {
  constexpr auto n = static_cast<std::int64_t>(N);
  return ring[(static_cast<std::uint64_t>(t) + static_cast<std::uint64_t>(d < 0 ? d + n : d)) % N];
}

// "Never" or "until further notice" in the nest's cycle words: a parked
// request's ready time, the castin bus held by a transfer. It lies above
// every cycle a run reaches (999999999 itself is passed after a billion
// cycles, and a parked request would then be taken again), and its low 32
// bits, all that a dump's "%d" prints, are 999999999.
inline constexpr std::int64_t kNever = (std::int64_t{1} << 62) + 999999999;

inline core& core_of(const gps& g) { return *deref<core>(g.core_interface); }

// Model words as the arguments of "%d" and "%8x".
inline int w(std::int64_t v) { return static_cast<int>(v); }
inline unsigned hex(std::int64_t v) { return static_cast<unsigned>(v); }

// Ends the run after a consistency message.
[[noreturn]] inline void stop() { java_exit(kernel::pass_time()); }

// Prints the consistency message (a printf format) on standard error and ends
// the run.
[[noreturn]] inline void stop(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void stop(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  stop();
}

// A search for the read/claim machine of request `o` failed: prints the
// message (`o` and the time), lists the L2 read/claim machines and ends the
// run.
inline void stop_without_machine(kernel::Ctx c, const char* message) {
  std::fprintf(stderr, message, w(c.data<gpsctrlx>()->o), kernel::pass_time());
  run_now<methods::gps::look_at_rcs_gpsctrlx>(c.object);
  if (!kernel::failed()) stop();
}

// The cycles a report to the load-miss queue waits: twice the index of the
// first data beat of the reload-bus pattern; -1 when it has none.
inline std::int64_t lmq_report_delay(const gps& g) {
  for (std::int64_t j = 0; j < static_cast<std::int64_t>(std::size(g.reload_bus_req)); ++j)
    if (g.reload_bus_req[j].use == 1) return 2 * j;
  return -1;
}

// Hands a line request's words to the agent it starts (a memory fetch, a
// beat sender): address, high address, load-miss-queue entry, request id,
// command, instruction id, replace word and core.
template <class Request>
void hand_on_request(gpsctrlx& d, const Request& e) {
  d.x = e.addr;
  d.y = e.Haddr;
  d.z = e.lmqid;
  d.o = e.request_id;
  d.c = e.cmd;
  d.m = e.iid;
  d.r = e.replace;
  d.core = e.other_core;
}

// The L2 read/claim machines of slice 0.
inline auto& l2_machines(gps& g) { return g.L2_slice[0].rc; }

// The lowest-numbered machine of `machines` serving request `id`, or -1.
template <std::size_t N>
std::int64_t machine_with_id(const Request_tag (&machines)[N], std::int64_t id) {
  for (std::size_t k = 0; k < N; ++k)
    if (machines[k].request_id == id) return static_cast<std::int64_t>(k);
  return -1;
}

// A queue whose `count` entries stand in arrival order in room for `room`
// must hold entry i before it is removed: else the count would wrap and the
// shift would copy past the array. The stop names the queue (with its number,
// when it has one), the entry and the count.
inline void check_removal(std::int64_t i, std::int64_t count, std::size_t room, const char* queue, int number = -1) {
  if (i >= 0 && i < count && count <= static_cast<std::int64_t>(room)) return;
  if (number >= 0)
    stop(" removing entry %d of %s %d with %d entries t %f \n", w(i), queue, number, w(count), kernel::pass_time());
  stop(" removing entry %d of %s with %d entries t %f \n", w(i), queue, w(count), kernel::pass_time());
}

// Removes entry i of a queue whose `count` entries stand in arrival order:
// the later entries move down one place and the place left over is freed.
template <std::size_t N>
void remove_entry(Request_tag (&queue)[N], std::int64_t& count, std::int64_t i, const char* name = "a nest queue",
                  int number = -1) {
  check_removal(i, count, N, name, number);
  for (std::int64_t k = i; k + 1 < count; ++k) copy_shared(queue[k], queue[k + 1]);
  --count;
  queue[count].cmd = 0;
}

// Appends a copy of `request` to a queue with `count` entries when it has
// room; false (nothing written) when it is full.
template <std::size_t N>
bool append_entry(Request_tag (&queue)[N], std::int64_t& count, const Request_tag& request) {
  if (count < 0 || count >= static_cast<std::int64_t>(N)) return false;
  copy_shared(queue[count++], request);
  return true;
}

template <class T, std::size_t N>
constexpr std::int64_t size_of(const T (&)[N]) {
  return static_cast<std::int64_t>(N);
}

}  // namespace model::nest
