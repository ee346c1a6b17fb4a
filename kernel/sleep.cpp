/*
 * Keeps sleeping agents in linked lists where sleep_link holds the address of the pointer that
 * leads to the agent, so one can leave from any position without knowing its list.
 */
#include "kernel/sleep.hpp"

namespace kernel {

double* pass_next;
SleepList sleep_lists[kSleepLists];

namespace {

void unlink(Agent* a) {
  a->sleep_next = nullptr;
  a->sleep_link = nullptr;
}

}  // namespace

void clear_sleep_lists() {
  for (SleepList& l : sleep_lists) l.head = nullptr;
}

void fall_asleep(Agent* a, SleepList& l) {
  // Read before kAsleep overwrites it, or the pass would lose the end of this wait.
  const double end = a->execute_at_time;
  if (end < *pass_next) *pass_next = end;
  a->execute_at_time = kAsleep;
  join_run(a);
  a->sleep_next = l.head;
  if (l.head) l.head->sleep_link = &a->sleep_next;
  a->sleep_link = &l.head;
  l.head = a;
}

void wake_all(SleepList& l) {
  Agent* a = l.head;
  // The whole chain is detached at once, so unlink need only clear each agent's fields.
  l.head = nullptr;
  while (a) {
    Agent* next = a->sleep_next;
    if (a->run) leave_run(a);
    a->execute_at_time = cycles_as_double(a->cycle_count) * a->cycle_time;
    unlink(a);
    a = next;
  }
}

void wake_one(Agent* a) {
  if (a->run) leave_run(a);
  a->execute_at_time = cycles_as_double(a->cycle_count) * a->cycle_time;
  leave_sleep_list(a);
}

void leave_sleep_list(Agent* a) {
  *a->sleep_link = a->sleep_next;
  if (a->sleep_next) a->sleep_next->sleep_link = a->sleep_link;
  unlink(a);
}

}  // namespace kernel
