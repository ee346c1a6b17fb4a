#include "decode/tables/iop_count.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "decode/settings/settings.hpp"

namespace {

IopCountRecord g_rows[kCountRows][kUcodeBuckets];

// The records a name text was last counted on, by the address of the text:
// the names are the decode tables' own texts and literals, so one address
// comes back for every instance. A hit is checked by one compare of the text
// with the row-of-all-threads record; every record held for an address has
// that record's name. Emptied when the rows are.
struct Recent {
  const char* text = nullptr;
  IopCountRecord* rows[kCountRows] = {};
};
constexpr int kRecentSlots = 256;
Recent g_recent[kRecentSlots];

Recent& recent_slot(const char* text) {
  const auto p = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(text));
  return g_recent[(p * 0x9E3779B97F4A7C15ull) >> 56];
}

void forget_recent() {
  for (Recent& r : g_recent) r = Recent{};
}

// The walk's test: names equal in their first 15 characters share a record
// once in the same bucket.
bool same_name(const IopCountRecord& r, const char* name) {
  return std::strncmp(r.name, name, sizeof r.name - 1) == 0;
}

// The hit's test: the whole text is the record's name, so it hashes to the
// record's bucket (a longer text always takes the walk).
bool whole_name(const IopCountRecord& r, const char* name) {
  return std::strncmp(r.name, name, sizeof r.name) == 0;
}

void set_name(IopCountRecord& r, const char* name) { std::snprintf(r.name, sizeof r.name, "%s", name); }

void count_on(IopCountRecord& r, int non_expanded) {
  ++r.count;
  ++(non_expanded ? r.non_expanded : r.expanded);
}

// Counts `name` in bucket b of the row and returns the record it counted on.
IopCountRecord* count_in_row(IopCountRecord* row, int b, const char* name, int non_expanded) {
  IopCountRecord& r = row[b];
  if (r.name[0] == '\0') {
    debug_print("empty\n");
    r.count = r.non_expanded = r.expanded = 0;
    r.next = nullptr;
    set_name(r, name);
    count_on(r, non_expanded);
    return &r;
  }
  IopCountRecord* last = &r;
  for (IopCountRecord* c = &r; c; c = c->next) {
    if (same_name(*c, name)) {
      count_on(*c, non_expanded);
      return c;
    }
    last = c;
  }
  IopCountRecord* added = get_from_free_iop_count();
  added->next = nullptr;
  set_name(*added, name);
  last->next = added;
  count_on(*added, non_expanded);
  return added;
}

// Inserts `copy` into the list kept in descending order of count.
void insert_sorted(IopCountRecord*& list, IopCountRecord* copy) {
  if (!list) {
    list = copy;
  } else if (!list->next) {
    if (list->count <= copy->count) {
      copy->next = list;
      list = copy;
    } else {
      list->next = copy;
    }
  } else if (list->count < copy->count) {
    copy->next = list;
    list = copy;
  } else {
    IopCountRecord* at = list;
    while (at->next && at->next->count >= copy->count) at = at->next;
    copy->next = at->next;
    at->next = copy;
  }
}

}  // namespace

void count_this_now(const char* name, int non_expanded, int thread) {
  constexpr int kAll = kCountRows - 1;
  Recent& seen = recent_slot(name);
  if (seen.text != name || !whole_name(*seen.rows[kAll], name)) seen = Recent{name, {}};
  IopCountRecord*& own = seen.rows[thread];
  IopCountRecord*& all = seen.rows[kAll];
  if (own && all && !decode::settings().debug) {
    count_on(*own, non_expanded);
    count_on(*all, non_expanded);
    return;
  }
  const int b = ihash(name);
  debug_print("adding this %s with hash %d\n", name, b);
  own = count_in_row(g_rows[thread], b, name, non_expanded);
  all = count_in_row(g_rows[kAll], b, name, non_expanded);
  debug_print("done count_this for %s\n", name);
}

IopCountRecord* get_iop_count(std::int64_t* sum_non_expanded, std::int64_t* sum_expanded, int thread) {
  IopCountRecord* list = nullptr;
  for (IopCountRecord& bucket : g_rows[thread]) {
    if (bucket.name[0] == '\0') continue;
    for (IopCountRecord* r = &bucket; r; r = r->next) {
      IopCountRecord* copy = get_from_free_iop_count();
      copy->next = nullptr;
      copy->count = r->count;
      copy->non_expanded = r->non_expanded;
      copy->expanded = r->expanded;
      std::memcpy(copy->name, r->name, sizeof copy->name);
      insert_sorted(list, copy);
      *sum_non_expanded += r->non_expanded;
      *sum_expanded += r->expanded;
    }
  }
  return list;
}

void print_iop_table(int thread) {
  for (int b = 0; b < kUcodeBuckets; ++b) {
    std::printf("+++++%2d+++++\n", b);
    for (IopCountRecord* r = &g_rows[thread][b]; r; r = r->next)
      std::printf("%s   %lld\n", r->name, static_cast<long long>(r->count));
  }
  std::fflush(stdout);
}

void clear_iop_tables() {
  forget_recent();
  for (auto& row : g_rows)
    for (IopCountRecord& bucket : row) bucket = IopCountRecord{};
}

void reset_iop_table(int thread) {
  forget_recent();
  for (IopCountRecord& bucket : g_rows[thread]) {
    add_to_free_iop_count(bucket.next);
    bucket = IopCountRecord{};
  }
}
