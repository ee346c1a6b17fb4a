/*
 * Picks a flush point for one thread in two passes over the completion table. The first pass finds
 * each thread's smallest and largest group id; the second places the groups, straight into slots
 * when the ids lie close together and through a sorted list otherwise. The lists are then copied
 * into the slots, so both choosers see the newest group first. The slots and the node pool are
 * static and shared by all calls; the slots are cleared at the start of each one.
 */
#include "support/analysis/inspect_cmpl.hpp"

#include <algorithm>
#include <iterator>

#include "kernel/parms/run_parameters.hpp"

namespace {

constexpr int kThreads = 8;
constexpr int kSlots = 2048;
constexpr int kNodes = 2049;
constexpr std::int64_t kDirectSpan = 249;  // spans up to this index the slots directly
constexpr int kMiddleLimit = 79;           // last slot of the middle search
constexpr int kOldestFrom = 255;           // first slot of the oldest-first walk

struct Slot {
  std::int64_t gid, iid, arch;
};

struct Node {
  Slot group;
  Node* next;
};

struct ThreadGroups {
  Slot slot[kSlots];
  std::int64_t smallest, largest, count;
  Node* list;
};

ThreadGroups groups[kThreads];

// The node pool, kept between calls; lists borrow from it and give back.
struct NodePool {
  Node nodes[kNodes];
  Node* free = nullptr;
  bool filled = false;

  // The first call threads all nodes onto the free list. An exhausted pool yields null, and insert
  // then drops the group.
  Node* take() {
    if (!filled) {
      for (Node& n : nodes) give(&n);
      filled = true;
    }
    Node* n = free;
    if (n != nullptr) free = n->next;
    return n;
  }
  void give(Node* n) {
    n->next = free;
    free = n;
  }
} pool;

// Both passes must use this same filter: an entry placed but not measured could have an id above
// largest and give a negative slot index.
bool counted(const model::Cmpl_tag& e) { return e.valid == 1 && e.ntc == 0; }

// Into the thread's list, descending by group id, after equal ones.
void insert(ThreadGroups& t, const Slot& group) {
  Node* node = pool.take();
  if (node == nullptr) return;
  node->group = group;
  Node** at = &t.list;
  while (*at != nullptr && (*at)->group.gid >= group.gid) at = &(*at)->next;
  node->next = *at;
  *at = node;
}

// Walks from the newest group and remembers the last one with arch set among the first n occupied
// slots. With n = 3 and slots 0, 1 and 2 occupied, arch set in 0 and 1, it chooses 1. If none of
// the n qualifies, the middle search may go on to older slots; with fewer than n groups the last
// candidate stands.
void choose_newest_first(const ThreadGroups& t, std::int64_t n, int& chosen) {
  const kernel::RunParameters& p = kernel::run_parameters;
  std::int64_t count = 0;
  int candidate = -1;
  for (int s = 0; s < kSlots; ++s) {
    if (t.slot[s].iid == 0) continue;
    ++count;
    if (t.slot[s].arch != 0) candidate = s;
    if (count != n) continue;
    if (candidate >= 0) {
      chosen = candidate;
    } else if (p.flush_middle_milli > 0 && s <= kMiddleLimit) {
      for (int m = s; m <= kMiddleLimit; ++m)
        if (t.slot[m].arch != 0) {
          chosen = m;
          break;
        }
    }
    return;
  }
  chosen = candidate;
}

// Counts only occupied slots with arch set, and takes the nth only once an (n + 1)th is found.
// With n = 2 and such slots at 10, 7 and 4, slot 4 confirms the choice of 7; without it, chosen
// stays as it was.
void choose_oldest_first(const ThreadGroups& t, std::int64_t n, int& chosen) {
  std::int64_t count = 0;
  int at_n = -1;
  for (int s = kOldestFrom; s >= 0; --s) {
    if (t.slot[s].iid == 0 || t.slot[s].arch == 0) continue;
    ++count;
    if (count == n && at_n < 0) at_n = s;
    if (count == n + 1 && at_n >= 0) {
      chosen = at_n;
      return;
    }
  }
}

}  // namespace

std::int64_t inspect_cmpl(const decltype(model::mapper::cmpl)& cmpl, int thread, int, std::int64_t* out) {
  const kernel::RunParameters& p = kernel::run_parameters;
  const int threads = std::clamp<int>(p.number_of_traces, 0, kThreads);
  const int entries = std::clamp<int>(p.cmpl_size, 0, static_cast<int>(std::size(cmpl)));
  for (int j = 0; j < threads; ++j) {
    ThreadGroups& t = groups[j];
    t.list = nullptr;
    t.smallest = 999999999;
    t.largest = t.count = 0;
    std::fill(std::begin(t.slot), std::end(t.slot), Slot{});
  }
  auto thread_of = [&](const model::Cmpl_tag& e) -> ThreadGroups* {
    return e.trace_cmp >= 0 && e.trace_cmp < threads ? &groups[e.trace_cmp] : nullptr;
  };
  for (int i = 0; i < entries; ++i) {
    ThreadGroups* t = thread_of(cmpl[i]);
    if (t == nullptr || !counted(cmpl[i])) continue;
    t->smallest = std::min(t->smallest, cmpl[i].gid);
    t->largest = std::max(t->largest, cmpl[i].gid);
    ++t->count;
  }
  for (int i = 0; i < entries; ++i) {
    ThreadGroups* t = thread_of(cmpl[i]);
    if (t == nullptr || !counted(cmpl[i])) continue;
    const Slot group{cmpl[i].gid, cmpl[i].iid, cmpl[i].grp_number[0].number_in_group_arch != 0 ? 1 : 0};
    // With largest 1000 and smallest 800, group 950 lands in slot 50. Ids that do not occur leave
    // slots with iid 0, which the choosers skip, and a repeated id overwrites the earlier entry,
    // while the list keeps both.
    if (t->largest - t->smallest <= kDirectSpan)
      t->slot[t->largest - group.gid] = group;
    else
      insert(*t, group);
  }
  for (int j = 0; j < threads; ++j) {
    ThreadGroups& t = groups[j];
    int s = 0;
    for (Node* n = t.list; n != nullptr; ++s) {
      // The successor is read first because give overwrites n->next.
      Node* next = n->next;
      if (s < kSlots) t.slot[s] = n->group;
      pool.give(n);
      n = next;
    }
    t.list = nullptr;
  }
  if (thread < 0 || thread >= threads) return 0;
  int chosen = -1;
  if (p.keep_oldest_groups == 0)
    choose_newest_first(groups[thread], p.balance_flush_number, chosen);
  else
    choose_oldest_first(groups[thread], p.balance_flush_number, chosen);
  if (chosen < 0) return 0;
  *out = groups[thread].slot[chosen].gid;
  return groups[thread].slot[chosen].iid;
}
