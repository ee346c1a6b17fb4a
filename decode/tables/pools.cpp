#include "decode/tables/pools.hpp"

#include "decode/settings/settings.hpp"

namespace {

instr_struct_type* g_free_instrs = nullptr;
CountRecord* g_free_counts = nullptr;
IopCountRecord* g_free_iop_counts = nullptr;

// The first record of the free list, unchained, or a new one from the heap,
// zero (instruction records rely on it: decode/tables/record_copy.hpp).
template <typename T>
T* take(T*& list, const char* getting, const char* empty) {
  debug_print("%s", getting);
  if (!list) {
    debug_print("%s", empty);
    return new T{};
  }
  T* first = list;
  list = first->next;
  first->next = nullptr;
  return first;
}

// Clears each record of `list` with `clear` and puts the list in front of `free`.
template <typename T, typename Clear>
void give_back(T* list, T*& free, Clear clear) {
  T* last = list;
  for (T* r = list; r; r = r->next) {
    clear(*r);
    last = r;
  }
  last->next = free;
  free = list;
}

}  // namespace

instr_struct_type* get_from_free_list() {
  return take(g_free_instrs, "Getting a instr from the free_list ...\n", "Free_list is empty, mallocing a new instr ...\n");
}

void add_to_free_list(instr_struct_type* list) {
  debug_print("Adding a list of instrs to the free_list ...\n");
  give_back(list, g_free_instrs, [](instr_struct_type& r) {
    r.iaddr = 0;
    r.access = 0;
    r.iclass = 0;
  });
}

CountRecord* get_from_free_count() {
  return take(g_free_counts, "Getting a i_count from the free_list ...\n", "Free_list is empty, mallocing a new instr ...\n");
}

void add_to_free_count(CountRecord* list) {
  if (!list) return;
  debug_print("Adding a list of i_counts to the free_list ...\n");
  give_back(list, g_free_counts, [](CountRecord& r) {
    r.count = 0;
    r.exp_count = 0;
    r.name[0] = '\0';
  });
}

IopCountRecord* get_from_free_iop_count() {
  return take(g_free_iop_counts, "Getting a iop_count from the free_list ...\n",
              "Free_iop_list is empty, mallocing a new instr ...\n");
}

void add_to_free_iop_count(IopCountRecord* list) {
  if (!list) return;
  debug_print("Adding a list of iop_counts to the free_list ...\n");
  give_back(list, g_free_iop_counts, [](IopCountRecord& r) {
    r.count = r.non_expanded = r.expanded = 0;
    r.name[0] = '\0';
  });
}
