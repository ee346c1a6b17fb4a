/*
 * Answers questions about the record that wh->r points to, so a trace must have been opened and r
 * set before any query that looks at the record. Queries about the path a branch did not take use
 * the record's own translation first and then the recovery maps, which are filled while
 * instructions are read. Another group gives fixed answers that do not depend on the trace.
 * Results mostly pass through small helpers that print a line when debugging is on; no query
 * changes the record or moves the trace forward.
 */
#include <cstdio>

#include "decode/opcode/opcode.hpp"
#include "src/zaravi_intfc/switches.hpp"
#include "src/zaravi_intfc/zaravi_intfc.hpp"

namespace {

bool debug() { return zaravi_switches().debug; }

// The %p conversion wants a plain void pointer; const is cast away for printing alone.
void *handle(const zaravi_workload_handle_type* wh) { return const_cast<zaravi_workload_handle_type*>(wh); }

// Prints the query's debug line (none when line_end is null) and passes the result on.
template <typename T>
T answer(const char* name, const zaravi_workload_handle_type* wh, T result, const char* line_end = "\n") {
  // The widening cast serves the printed line only; the caller gets the result in its own type.
  if (debug() && line_end != nullptr) zaravi_print_answer(name, wh, static_cast<unsigned long long>(result), line_end);
  return result;
}

void announce(const char* name, const zaravi_workload_handle_type* wh) {
  if (debug()) std::fprintf(stderr, "%s(0x%p)\n", name, handle(wh));
}

// A query that answers a text; its debug line names it.
char* answer_text(const char* name, const zaravi_workload_handle_type* wh, char* text) {
  if (debug()) std::fprintf(stderr, "%s(0x%p) returning %s\n", name, handle(wh), text);
  return text;
}

// Extended opcodes of primary opcode 19 that are condition-register logic,
// moves and synchronisation rather than branches.
constexpr unsigned kNonBranchOp19[] = {0, 33, 129, 150, 193, 225, 257, 289, 417, 449};
constexpr std::uint32_t kNonBranchWord = 0x4C00012C;

// What the maps know of the sequential next instruction's page, when in use.
bool sequential_page_known(ZaraviRecoveryMap& map, const ZARAVI_RECORD& r, std::uint64_t* value) {
  // The page is that of iar + 4, not of iar, since the next instruction may open a new page:
  // 0x0FFC + 4 is 0x1000. The map is not consulted when the address is invalid or the maps are
  // off.
  return r.iar_valid && zaravi_switches().use_map && map.lookup(zaravi_page(r.iar + 4), value);
}

// A translation of the sequential next instruction: none after a taken
// branch, else the record's own when present, else what the maps know.
bool not_taken_translation(const ZARAVI_RECORD& r, bool present, std::uint64_t own, ZaraviRecoveryMap& map,
                           std::uint64_t* value) {
  // Comes first, so that after a taken branch even a translation present in the record is refused.
  if (r.header.control.iar_change_present) return false;
  if (!present) return sequential_page_known(map, r, value);
  *value = own;
  return true;
}

bool not_taken_rpn(const ZARAVI_RECORD& r, std::uint64_t* rpn) {
  return not_taken_translation(r, r.header.control.not_taken_RPN_present, r.not_taken_RPN,
                               zaravi_recovery_maps().rpn, rpn);
}

bool not_taken_page_size(const ZARAVI_RECORD& r, std::uint64_t* size) {
  return not_taken_translation(r, r.header.control.not_taken_page_size_present, r.not_taken_page_size,
                               zaravi_recovery_maps().pagesize, size);
}

}  // namespace

void zaravi_print_answer(const char* name, const zaravi_workload_handle_type* wh, unsigned long long result,
                         const char* line_end) {
  std::fprintf(stderr, "%s(0x%p) returning %llu%s", name, handle(wh), result, line_end);
}

// Returns 1 only for a record with a node or a next instruction address whose instruction word is
// not among the exceptions; a branch word with neither field gives 0.
int zaravi_record_is_branch(const ZARAVI_RECORD& r) {
  const ZARAVI_CONTROL& c = r.header.control;
  const std::uint32_t word = r.header.instruction;
  if (!c.node_present && !c.next_instruction_EA_present) return 0;
  if (word == kNonBranchWord) return 0;
  if ((word >> 26) == 19) {
    // The shift drops the lowest bit and the mask keeps ten: 0x4C000182 gives 193, which is
    // listed, so the answer is 0, while 0x4C000420 gives 528, which is not, so it counts as a
    // branch.
    const unsigned extended = (word >> 1) & 0x3FF;
    for (unsigned op : kNonBranchOp19)
      if (extended == op) return 0;
  }
  return 1;
}

std::uint64_t zaravi_get_br_taken_iaddr(zaravi_workload_handle_type* wh) {
  const ZARAVI_RECORD& r = *wh->r;
  if (debug())
    std::fprintf(stderr, "Getting target for br instr 0X%08X at 0X%016llX", r.header.instruction,
                 static_cast<unsigned long long>(r.iar));
  // 0 stands for a record without a next instruction address.
  return answer<std::uint64_t>(__func__, wh, r.header.control.next_instruction_EA_present ? r.next_instruction_EA : 0);
}

int zaravi_is_br_taken_iaddr_valid(zaravi_workload_handle_type* wh) {
  int present = wh->r->header.control.next_instruction_EA_present;
  answer(__func__, wh, present);
  // The answer is whether the branch was taken; the address flag read above goes only into the
  // debug line.
  return zaravi_is_branch_taken(wh);
}

int zaravi_is_br_not_taken_iaddr_rpn_valid(zaravi_workload_handle_type* wh) {
  std::uint64_t rpn;
  return not_taken_rpn(*wh->r, &rpn);
}

std::uint64_t zaravi_get_br_not_taken_iaddr_rpn(zaravi_workload_handle_type* wh) {
  std::uint64_t rpn;
  // rpn has no value until the helper succeeds, so it is read only then; 0 means that neither the
  // record nor the maps had one.
  return not_taken_rpn(*wh->r, &rpn) ? rpn : 0;
}

int zaravi_is_br_not_taken_iaddr_page_size_valid(zaravi_workload_handle_type* wh) {
  std::uint64_t size;
  return not_taken_page_size(*wh->r, &size);
}

std::uint64_t zaravi_get_br_not_taken_iaddr_page_size(zaravi_workload_handle_type* wh) {
  std::uint64_t size;
  // The helper gives an exponent: 16 becomes 65536 bytes. Even an exponent of 0 gives 1, so a
  // result of 0 can only mean unknown.
  return not_taken_page_size(*wh->r, &size) ? 1ull << size : 0;
}

void zaravi_print_daddr_page_size(unsigned exponent, std::uint64_t size) {
  std::fprintf(stderr, "zaravi_get_daddr_page_size, wh->r->data_page_size = %u\n", exponent);
  std::fprintf(stderr, "zaravi_get_daddr_page_size, size = %llu\n", static_cast<unsigned long long>(size));
  std::fprintf(stderr, "zaravi_get_daddr_page_size returning %llu\n", static_cast<unsigned long long>(size));
}

// Hands out the record's own pointer without copying the bytes or testing data_present, so the
// caller has to check the flag and the length first.
std::uint8_t* zaravi_get_dval(zaravi_workload_handle_type* wh) {
  std::uint8_t* data = wh->r->data;
  if (debug()) std::fprintf(stderr, "%s(0x%p) returning %p\n", __func__, handle(wh), static_cast<void*>(data));
  return data;
}

std::uint64_t zaravi_get_initial_address(zaravi_workload_handle_type* wh) {
  if (debug())
    std::fprintf(stderr, "%s(0x%p) returning 0X%08llX\n", __func__, handle(wh),
                 static_cast<unsigned long long>(wh->init_address));
  // Set when the trace was opened, from the address in its first file header; it does not follow
  // the current record.
  return wh->init_address;
}

std::uint64_t zaravi_get_segment_register(zaravi_workload_handle_type* wh, int) {
  return answer<std::uint64_t>(__func__, wh, 0);
}

int zaravi_has_record_bit(zaravi_workload_handle_type* wh, int) {
  announce(__func__, wh);
  return 0;
}

int zaravi_get_record_bit(zaravi_workload_handle_type* wh, int) {
  announce(__func__, wh);
  return 0;
}

// Both answers are constants, whatever the instruction is.
void zaravi_get_instruction_sets(zaravi_workload_handle_type* wh, int* a, int* b) {
  announce(__func__, wh);
  *a = 1;
  *b = 3;
}

void zaravi_get_instruction_uses(zaravi_workload_handle_type* wh, int* n, int* list) {
  announce(__func__, wh);
  *n = 3;
  // The caller's list needs room for three entries; they become 0, 1 and 2.
  for (int i = 0; i < 3; ++i) list[i] = i;
}

int zaravi_get_workload_format(zaravi_workload_handle_type* wh) { return answer(__func__, wh, 4); }

char* zaravi_get_workload_format_name(zaravi_workload_handle_type* wh) {
  // The buffer is static so that the pointer outlives the call. All callers share it, and each
  // call writes the text anew; "zaravi" and its terminator take 7 of the 8 bytes.
  static char name[8];
  std::snprintf(name, sizeof name, "%s", "zaravi");
  return answer_text(__func__, wh, name);
}

char* zaravi_get_workload_name(zaravi_workload_handle_type* wh) {
  // The same fixed text comes back for every trace; the name given on the command line is in
  // wh->name instead.
  static char name[8];
  std::snprintf(name, sizeof name, "%s", "NAME");
  return answer_text(__func__, wh, name);
}
