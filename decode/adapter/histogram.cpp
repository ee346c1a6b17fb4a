/*
 * Counts executed instructions and internal operations per thread and prints them as frequency
 * tables. histogram_count_this finds the decode map entry of a word, through a table of recent
 * lookups, and raises counters held in that entry or, for no-ops and empty words, in the arrays
 * here. getHistogram walks the whole decode map and gathers the entries with counts into a sorted
 * list, which print_imix prints and returns to the pool. Each count goes into the thread's row and
 * into a last row for all threads, and resetHistogram clears them all.
 */
#include "decode/adapter/histogram.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decode/adapter/kept_lists.hpp"
#include "decode/settings/settings.hpp"
#include "decode/tables/arch_file.hpp"
#include "decode/tables/decode_map.hpp"
#include "decode/tables/iop_count.hpp"

namespace {

// The last row sums up all threads, so a thread number passed for counting must be below it;
// passed to getHistogram, it selects the totals.
constexpr int kAll = kCountRows - 1;

std::int64_t g_nop_count[kCountRows];
std::int64_t g_nop_fused[kCountRows][kFusedIndices];
std::int64_t g_empty_fused[kCountRows][kFusedIndices];

// The first character decides most names without a compare of the whole.
bool is_nop(const char* name) { return name[0] == 'n' && std::strcmp(name, "nop_ori") == 0; }

// The architecture file is read before the map is set up, and the flag makes later calls return at
// once.
void ensure_tables() {
  decode::Settings& s = decode::settings();
  if (s.tables_initialized) return;
  read_arch_file(0);
  vosk_initmap();
  s.tables_initialized = true;
}

// The tables in walking order: primary opcode, slots, whole-opcode walk.
struct Walk {
  int op_code, slots;
  bool whole;
};
// In the first row the slot number is itself the primary opcode, looked up with extended opcode 0;
// in the others it is the extended opcode under the fixed primary one.
constexpr Walk kWalks[] = {{0, 68, true},   {4, 2048, false},  {19, 1024, false}, {30, 16, false}, {31, 1024, false},
                           {58, 4, false},  {59, 1024, false}, {62, 4, false},    {63, 1024, false}};

bool has_own_table(int p) { return table_of_primary(p) != nullptr; }

template <typename Visit>
void walk(const Walk& w, bool skip_own_tables, Visit visit) {
  for (int i = 0; i < w.slots; ++i) {
    // Primary opcodes with a table of their own have a row in kWalks, and visiting them here too
    // would list their entries twice.
    if (w.whole && skip_own_tables && has_own_table(i)) continue;
    // The visitor returns the entry to continue from, which lets it skip part of a chain by
    // returning a later one; it must not return null.
    for (DecodeEntry* e = w.whole ? locate_op2(i, 0) : locate_op2(w.op_code, i); e; e = e->next) e = visit(e);
  }
}

// The entry a word counts on, or null where the tables have none. The word
// and its extended opcode become those the lookup used last.
DecodeEntry* find_entry(int op, int& ext, std::uint32_t& image) {
  if (op == 31 && ext == 371) {
    ext = 339;
    image &= ~0x40u;
  }
  DecodeEntry* e = locate_op(op, ext, image);
  if (!e && op == 31 && (ext == 467 || ext == 339)) {
    // The whole word is replaced, registers included, since only the entry matters for counting
    // and the caller's record is not touched.
    image = ext == 467 ? 0x7C3A03A6 : 0x7C3064A6;
    e = locate_op(op, ext, image);
  }
  if (!e) e = locate_op(op, get_extended(image), image);
  return e;
}

DecodeEntry* tag_variant(DecodeEntry* e, bool tags_active, const char* name) {
  // Steps to the tags-inactive variant only if the chain goes on with the same instruction; unlike
  // in decoding, the lack of one is no error here.
  if (!(e->flags & (form::kSplit | form::kUcode)) && (e->flags & form::kTagsActive) && !tags_active && e->next &&
      e->next->arch_name == e->arch_name)
    e = e->next;
  if (!(e->flags & (form::kTagsActive | form::kTagsNotActive))) return e;
  const std::uint32_t first = tags_active ? form::kTagsNotActive : form::kTagsActive;
  // The first pass takes the nearest entry not marked for the opposite tag state. The second
  // accepts one marked for it, so that the word still counts somewhere; both fail only if every
  // entry from here on carries both marks.
  for (std::uint32_t avoid : {first, first ^ (form::kTagsActive | form::kTagsNotActive)}) {
    for (DecodeEntry* x = e; x; x = x->next)
      if (!(x->flags & avoid)) return x;
  }
  std::fprintf(stderr, "[histogram_count_this] - Error, op %s turned null after tags active check\n", name);
  std::exit(1);
}

// What a word counts on: the empty word (primary and extended opcode 0) has
// rows of its own; any other word an entry, or none where the tables lack the
// word and the stand-in entry too. `quiet` is cleared where the lookup printed.
struct Target {
  bool empty = false;
  DecodeEntry* entry = nullptr;
};

Target target_of(std::uint32_t image, bool tags_active, const char* name, bool& quiet) {
  const int op = static_cast<int>(image >> 26);
  int ext = get_extended(image);
  if (op == 0 && ext == 0) return {true, nullptr};
  DecodeEntry* e = find_entry(op, ext, image);
  if (!e) {
    quiet = false;
    std::fprintf(stderr, "[histogram_count_this] - Can't find op - %d/%d with image %X\n", op, ext, image);
    // A word without an entry counts on that of primary opcode 24, the same one that decoding uses
    // for undefined instructions.
    e = locate_op2(24, 0);
    if (!e) return {};
  }
  if ((e->flags & form::kRtEqRb) && ((image >> 23) & 7) != ((image >> 13) & 7) && e->next) e = e->next;
  return {false, tag_variant(e, tags_active, name)};
}

// The target of a word depends on the word, the tag setting and the tables
// alone, so the words a trace repeats keep theirs. Lookups that print (debug,
// a word the tables lack) are not kept.
struct KeptTarget {
  // The generation is part of the key, so a target found under another generation of the tables is
  // not used again.
  std::uint32_t image = 0, generation = 0;
  bool valid = false, tags_active = false;
  Target target;
};
constexpr int kKeptBits = 11;
KeptTarget g_kept[1 << kKeptBits];

// The name is not part of the key because target_of uses it only in an error message. A word that
// the tables lack is looked up anew each time and so repeats its message.
Target kept_target(std::uint32_t image, bool tags_active, const char* name, bool debug) {
  KeptTarget& k = g_kept[kept_slot(image, kKeptBits)];
  const std::uint32_t generation = decode_tables_generation();
  if (!debug && k.valid && k.image == image && k.tags_active == tags_active && k.generation == generation)
    return k.target;
  // Starts false under debug, so nothing is stored from a debug lookup even if it finds its entry.
  bool quiet = !debug;
  const Target t = target_of(image, tags_active, name, quiet);
  if (quiet) k = {image, generation, true, tags_active, t};
  return t;
}

void count_in_rows(std::int64_t* row_thread, std::int64_t* row_all) {
  ++*row_thread;
  ++*row_all;
}

// Inserts `r` after `head`, in descending order of count, after equal counts.
void insert_sorted(CountRecord* head, CountRecord* r) {
  // The head is a placeholder whose own count is never compared. Inserting counts 5, 9 and 5 gives
  // 9, 5, 5 with the newer 5 last.
  CountRecord* at = head;
  while (at->next && at->next->count >= r->count) at = at->next;
  r->next = at->next;
  at->next = r;
}

void add_totals(const CountRecord& r, long long* total_arch, long long* total_exp, long long fused_totals[]) {
  *total_arch += r.count;
  *total_exp += r.exp_count;
  for (int k = 0; k < kFusedIndices; ++k) fused_totals[k] += r.fused[k];
}

// The fused counts up to the last one above 0.
template <typename Count>
void print_fused(const Count* fused) {
  // Stays -1 when no count is above 0, and then nothing is printed. Zeros before the last count
  // are kept so that columns line up: 0, 3, 0, 0 prints 0 and 3.
  int last = -1;
  for (int k = 0; k < kFusedIndices; ++k)
    if (fused[k] > 0) last = k;
  for (int k = 0; k <= last; ++k) std::printf(" %10lld", static_cast<long long>(fused[k]));
}

float percent(long long part, long long whole) { return 100.0f * static_cast<float>(part) / static_cast<float>(whole); }

// Runs `body` with the debug switch off and sets it back afterwards.
template <typename Body>
void quietly(Body body) {
  decode::Settings& s = decode::settings();
  // Restored only when the body returns normally; a body that ends the run never gets there.
  const bool debug = s.debug;
  s.debug = false;
  body();
  s.debug = debug;
}

}  // namespace

// The position tells what is counted: up to 1 the start of an instruction, higher values its
// further operations, and the range from kFusedPosition on a fused operation. The tables must
// already be set up, since they are not initialized here.
void histogram_count_this(int op_code, int ext_op, std::uint32_t image, const char* name, int position, int size,
                          int thread, int expansion_type) {
  if (!name) name = "bcp8";
  debug_print("In histogram_count_this(%d,%d,%08x,%s,%d,%d,%d\n", op_code, ext_op, image, name, position, size, thread);
  decode::Settings& s = decode::settings();
  if (!s.counting) return;
  // Takes the fused offset out of the position, so kFusedPosition + 2 gives index 2.
  const int index = position % kFusedPosition;
  const Target target = kept_target(image, s.tag_active, name, s.debug);
  if (target.empty) {
    // Indices outside the table are not counted.
    if (index >= 0 && index < kFusedIndices) {
      count_in_rows(&g_empty_fused[thread][index], &g_empty_fused[kAll][index]);
      debug_print("empty_count_fused[%d][%d]++\n", thread, index);
    }
    return;
  }
  DecodeEntry* e = target.entry;
  if (!e) return;
  // A fused operation counts only in the fused columns, not as an instruction, an expansion or an
  // iop.
  if (position >= kFusedPosition && position < kFusedPosition + kFusedIndices) {
    count_in_rows(&e->fused_count[thread][index], &e->fused_count[kAll][index]);
    debug_print("this_iop->fused_count[%d][%d]++\n", thread, index);
    debug_print("this_iop->fused_count[%d][%d]=%lld\n", thread, index,
                static_cast<long long>(e->fused_count[thread][index]));
    if (is_nop(name)) count_in_rows(&g_nop_fused[thread][index], &g_nop_fused[kAll][index]);
    return;
  }
  // Neither a later operation nor part of an expansion: the instruction stands for itself.
  const bool single = position <= 1 && size <= 1;
  const bool nop = is_nop(name);
  if (nop && single) {
    // Single no-ops stay out of the entry's counts, because getHistogram gives them a row of their
    // own.
    count_in_rows(&g_nop_count[thread], &g_nop_count[kAll]);
  } else {
    // The instruction counts once, at its start, and each operation counts as an expansion.
    // Positions 1, 2 and 3 of a cracked instruction give 1 and 3, hence a ratio of 3.0.
    if (position <= 1) {
      count_in_rows(&e->i_count[thread], &e->i_count[kAll]);
      // One value serves all threads, and the last instruction counted sets it; print_imix shows 1
      // as M, 2 as C and others as A.
      e->count_value = expansion_type;
      debug_print("this_iop->i_count[%d]++=%lld\n", thread, static_cast<long long>(e->i_count[thread]));
    }
    count_in_rows(&e->exp_count[thread], &e->exp_count[kAll]);
    debug_print("this_iop->exp_count[%d]++=%lld\n", thread, static_cast<long long>(e->exp_count[thread]));
  }
  count_this_now(name, single ? 1 : 0, thread);
}

// Adds to the totals without clearing them, so the caller passes them in as 0. The returned list
// belongs to the caller, who gives it back with add_to_free_count; it is null if nothing was
// counted.
CountRecord* getHistogram(long long* total_arch, long long* total_exp, long long fused_totals[kFusedIndices],
                          int thread) {
  debug_print("In getHistogram\n");
  ensure_tables();
  debug_print("Calling get_from_free_count\n");
  CountRecord* head = get_from_free_count();
  head->next = nullptr;
  debug_print("Called get_from_free_count\n");
  if (g_nop_count[thread] != 0) {
    CountRecord* r = get_from_free_count();
    r->count = r->exp_count = g_nop_count[thread];
    std::memcpy(r->fused, g_nop_fused[thread], sizeof r->fused);
    r->value = 0;
    std::snprintf(r->name, sizeof r->name, "nop_ori");
    r->next = nullptr;
    // Linked in directly, as the list is still empty; rows found by the walks are then sorted
    // around it.
    head->next = r;
    add_totals(*r, total_arch, total_exp, fused_totals);
  }
  // Saved here because quietly() turns the switch off during each walk.
  const bool debug = decode::settings().debug;
  int n = 0;
  for (const Walk& w : kWalks) {
    if (debug) std::fprintf(stderr, "countH %d\n", ++n);
    quietly([&] {
      walk(w, true, [&](DecodeEntry* e) {
        bool fused = false;
        for (std::int64_t f : e->fused_count[thread]) fused |= f > 0;
        // An entry seen only in fused form has an instruction count of 0 but still gets a row.
        if (fused || e->i_count[thread] != 0) {
          CountRecord* r = get_from_free_count();
          r->count = e->i_count[thread];
          r->value = e->count_value;
          r->exp_count = e->exp_count[thread];
          std::memcpy(r->fused, e->fused_count[thread], sizeof r->fused);
          // Instructions whose architected name starts with b are listed by iop name, the others
          // by architected name.
          std::snprintf(r->name, sizeof r->name, "%s", (e->arch_name[0] == 'b' ? e->iop_name : e->arch_name).c_str());
          add_totals(*r, total_arch, total_exp, fused_totals);
          insert_sorted(head, r);
        }
        // Returning the next entry makes walk() continue behind it, so the entry after a split one
        // with a tag mark gets no row.
        if ((e->flags & form::kSplit) && (e->flags & (form::kTagsActive | form::kTagsNotActive)) && e->next)
          return e->next;
        return e;
      });
    });
  }
  CountRecord* list = head->next;
  if (debug) std::fprintf(stderr, "countH 10, returning this_count->next=0x%p\n", static_cast<void*>(list));
  // The head is cut off before it goes back, because add_to_free_count takes whole lists and would
  // otherwise take the result along.
  head->next = nullptr;
  add_to_free_count(head);
  return list;
}

void print_imix(int inserted_branches, int thread) {
  debug_print("Now in print_imix() for thread %d...\n", thread);
  long long total_arch = 0, total_exp = 0, fused_totals[kFusedIndices] = {};
  debug_print("Calling getHistogram for thread %d\n", thread);
  CountRecord* list = getHistogram(&total_arch, &total_exp, fused_totals, thread);
  debug_print("Called getHistogram\n");
  debug_print("this_count2=0x%p\n", static_cast<void*>(list));
  if (!list) {
    std::fputs("No instructions counted.\n", stdout);
    std::fputs("No instructions counted.\n", stderr);
    return;
  }
  std::fputs("\n+-------------------------------ARCH-OP-FREQUENCIES------------------------------+-----+\n", stdout);
  std::fputs("+----MNEMONIC-----+--------ARCH-OPS---------+--------EXPANSIONS-------+---RATIO--+TYPE-+\n", stdout);
  std::fputs("+-----------------+----COUNT---+--FREQUENCY-+----COUNT---+--FREQUENCY-+----------+-----+\n", stdout);
  long long plain = 0;
  for (const CountRecord* r = list; r; r = r->next) {
    // Rows without expansions keep the ratio 1, and their counts go into `plain`, which is added
    // to the expansions for the ratio of the total line.
    float ratio = 1.0f;
    if (r->exp_count == 0)
      plain += r->count;
    else
      ratio = static_cast<float>(r->exp_count) / static_cast<float>(r->count);
    const char type = r->value == 1 ? 'M' : r->value == 2 ? 'C' : 'A';
    std::printf("| %15s | %10lld | %10.4f | %10lld | %10.4f | %8.3f |  %c  |", r->name, static_cast<long long>(r->count),
                percent(r->count, total_arch), static_cast<long long>(r->exp_count), percent(r->exp_count, total_exp),
                ratio, type);
    print_fused(r->fused);
    std::fputc('\n', stdout);
  }
  // Empty words have only fused counts, so their row shows zeros in the other columns and is not
  // part of the totals.
  bool empty_fused = false;
  for (std::int64_t f : g_empty_fused[thread]) empty_fused |= f != 0;
  if (empty_fused) {
    std::printf("| %15s | %10lld | %10.4f | %10lld | %10.4f | %8.3f |", "invalid fused", 0LL, 0.0, 0LL, 0.0, 0.0);
    print_fused(g_empty_fused[thread]);
    std::fputc('\n', stdout);
  }
  const char* kSeparator = "+-----------------+------------+------------+------------+------------+----------+-----+\n";
  std::fputs(kSeparator, stdout);
  std::printf("|          *Total | %10lld |   100.0000 | %10lld |   100.0000 | %8.3f |", total_arch, total_exp,
              static_cast<float>(total_exp + plain) / static_cast<float>(total_arch));
  print_fused(fused_totals);
  std::fputc('\n', stdout);
  std::fputs(kSeparator, stdout);
  std::printf(" * The Total includes %d unconditional branches that were inserted to fix trace\n   address "
              "discontinuities.\n",
              inserted_branches);
  // Taken from the shared settings, so it covers all threads whichever one is printed, and
  // resetHistogram does not clear it.
  const int undefined = decode::settings().undefined_op_count;
  if (undefined != 0) std::printf("* The Total includes %d nops that were originally invalid instructions\n", undefined);

  std::fputs("\n\n", stdout);
  std::fputs("+---------------------------------IOP-FREQUENCIES--------------------------------------+\n", stdout);
  std::fputs("+----MNEMONIC-----+-----FROM-ANY-OP------+--FROM-NON-EXPANDED---+-----FROM-EXPANDED----+\n", stdout);
  std::fputs("+-----------------+---COUNT--+-FREQUENCY-+---COUNT--+-FREQUENCY-+---COUNT--+-FREQUENCY-+\n", stdout);
  std::int64_t total_plain = 0, total_expanded = 0;
  IopCountRecord* iops = get_iop_count(&total_plain, &total_expanded, thread);
  for (const IopCountRecord* r = iops; r; r = r->next)
    std::printf("| %15s | %8lld | %9.4f | %8lld | %9.4f | %8lld | %9.4f |\n", r->name, static_cast<long long>(r->count),
                percent(r->count, total_exp), static_cast<long long>(r->non_expanded),
                percent(r->non_expanded, total_plain), static_cast<long long>(r->expanded),
                percent(r->expanded, total_expanded));
  const char* kIopSeparator = "+-----------------+----------+-----------+----------+-----------+----------+-----------+\n";
  std::fputs(kIopSeparator, stdout);
  std::printf("|           Total | %8lld |   100.0000| %8lld |   100.0000| %8lld |   100.0000|\n", total_exp,
              static_cast<long long>(total_plain), static_cast<long long>(total_expanded));
  std::fputs(kIopSeparator, stdout);
  std::fputc('\n', stdout);
  // The names and counts printed above are in these records, so both lists go back only after the
  // last table.
  add_to_free_count(list);
  add_to_free_iop_count(iops);
}

void resetHistogram() {
  // Lookups kept in g_kept can stay, since they depend on the tables and not on the counts.
  quietly([] {
    for (int t = 0; t < kCountRows; ++t) {
      for (const Walk& w : kWalks)
        walk(w, false, [t](DecodeEntry* e) {
          e->i_count[t] = e->exp_count[t] = 0;
          for (std::int64_t& f : e->fused_count[t]) f = 0;
          return e;
        });
      g_nop_count[t] = 0;
      std::memset(g_nop_fused[t], 0, sizeof g_nop_fused[t]);
      std::memset(g_empty_fused[t], 0, sizeof g_empty_fused[t]);
      reset_iop_table(t);
    }
  });
}
