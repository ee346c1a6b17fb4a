// The groups of each thread in the wait for its completion serializer, by the
// ticket each takes as it enters the wait. Every spawn stands last in the pass
// and a completion agent never moves, so the agents enter in the order they
// stand: ticket order is pass order. A release wakes only the waiter that runs
// first after it (the first ticket behind the releaser's, else the first of
// the next pass), as that one takes the serializer; every other sleeper would
// find it taken again in a cycle that changes nothing (the flush record spares
// it, its castout count is clear, else it would be awake), and it is woken at
// the next release. A waiter that leaves flushed while the serializer is free
// hands the wake on to the one behind it.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "kernel/agents.hpp"
#include "model/common/group_wait.hpp"

namespace model::completion {

class SerializerQueue {
 public:
  // The releaser of an unknown ticket: every waiter wakes (tickets start at 64).
  static constexpr std::uint64_t kUnknownTicket = 0;

  // The group enters the wait of the thread whose completion record is
  // `owner`: its ticket.
  std::uint64_t enter(const Thread_complete_tag* owner) {
    if (execution_ != kernel::executions || count_ == 0) [[unlikely]]
      restart(owner);
    if (owner != owner_) shared_ = true;
    const std::uint64_t bit = bit_of(next_);
    if ((waiting_ & bit) != 0) wide_ = true;  // the ticket 64 below still waits
    waiting_ |= bit;
    ++count_;
    return next_++;
  }

  // The group of the ticket leaves the wait (it takes the serializer or is
  // flushed).
  void leave(std::uint64_t ticket) {
    waiting_ &= ~bit_of(ticket);
    --count_;
  }

  // The serializer is free and the agent of the ticket runs: the first waiter
  // to run after it wakes.
  void wake_first_after(std::int64_t thread, std::uint64_t releaser) const {
    if (execution_ != kernel::executions || count_ == 0) return;  // no waiter of this run
    if (shared_ || wide_ || releaser == kUnknownTicket) [[unlikely]] {
      wake_serializer_waiters(thread);
      return;
    }
    // Bit i of `window` is ticket next_ - 64 + i.
    const std::uint64_t window = std::rotr(waiting_, static_cast<int>(next_ % 64));
    const std::uint64_t base = next_ - 64;
    const std::uint64_t passed = releaser < base ? 0 : releaser + 1 - base;  // the window's tickets up to it
    const std::uint64_t behind = passed < 64 ? window & (~std::uint64_t{0} << passed) : 0;
    const std::uint64_t first = base + static_cast<std::uint64_t>(std::countr_zero(behind != 0 ? behind : window));
    kernel::wake(serializer_waiters(thread, first));
  }

 private:
  static std::uint64_t bit_of(std::uint64_t ticket) { return std::uint64_t{1} << (ticket % 64); }

  // An empty wait (or one left from an earlier run) starts afresh.
  void restart(const Thread_complete_tag* owner) {
    execution_ = kernel::executions;
    owner_ = owner;
    waiting_ = 0;
    count_ = 0;
    shared_ = wide_ = false;
  }

  std::uint64_t execution_ = 0;
  const Thread_complete_tag* owner_ = nullptr;  // a second mapper's groups make the wait shared
  std::uint64_t next_ = 64;                     // the next ticket (from 64: the window's base is a ticket)
  std::uint64_t waiting_ = 0;                   // bit t % 64 of each waiting ticket t
  std::uint32_t count_ = 0;
  bool shared_ = false;  // groups of two mappers wait: a release wakes every list
  bool wide_ = false;    // tickets 64 apart waited together: a release wakes every list
};

inline SerializerQueue serializer_queue[std::extent_v<decltype(mapper::complete)>];

}  // namespace model::completion
