// The record writers: each assembles one record in the record group, after
// moving the record pending there to the record buffer.
#include "kernel/pipeview/stream_state.hpp"

namespace pipeview {
namespace {

// Record opcodes (close bit clear).
enum Opcode : unsigned char {
  kEmpty = 0x00,
  kBegin = 0x06,
  kBeginCreate = 0x16,
  kDestroyEnd = 0x21,  // carries its close bit
  kAssociate = 0x34,
  kMilestone = 0x40,
  kTrauma = 0x60,
  kAnnotate8 = 0x70,
  kAnnotate32 = 0x74,
  kAnnotate64 = 0x78,
  kPoolAlloc = 0x80,
  kPoolDealloc = 0x90,
  kPoolTrauma = 0xA0,
  kRangeAlloc32 = 0xC8,
  kRangeAlloc64 = 0xCC,
  kRangeTrauma32 = 0xE8,
  kRangeTrauma64 = 0xEC,
  kClock = 0xF1,  // carries its close bit
};

// Characters of a string annotation: the 64-bit field of an annotate_16_64 record.
constexpr int kStringChars = 8;

// Writes the low `bytes` bytes of v, most significant first, at `at` of the
// record that starts at the group length.
void put(int at, std::uint64_t v, int bytes) {
  StreamState& s = state();
  for (int i = bytes - 1; i >= 0; --i) {
    s.group[s.group_length + at + i] = static_cast<unsigned char>(v);
    v >>= 8;
  }
}

// Starts a record: opcode byte and zero fields; ends it with finish().
void start(unsigned char opcode) {
  StreamState& s = state();
  const int n = record_length(opcode);
  for (int i = 0; i < n; ++i) s.group[s.group_length + i] = 0;
  s.group[s.group_length] = opcode;
}

void finish(unsigned char opcode) { state().group_length += record_length(opcode); }

bool bound(const char* writer) {
  if (state().bound) return true;
  report("[%s] - ERROR: Command must be preceded by a something!\n", writer);
  return false;
}

// Common head of the writers with a context: false when nothing is written.
bool enter_context(const char* writer, std::int64_t id, std::int64_t value) {
  StreamState& s = state();
  if (s.mode == kPipeOff || !bound(writer)) return false;
  if (id != s.context_id || value != s.context_value) begin_24_32(id, value);
  write_t_buff();
  return true;
}

// Common head of the writers that open a group (begins, empty, clock): closes
// the group before and sets the current context.
bool open_group(const char* writer, std::int64_t id, std::int64_t value) {
  StreamState& s = state();
  if (s.mode == kPipeOff || !bound(writer)) return false;
  s.group[0] |= kCloseBit;
  write_t_buff();
  s.context_id = id;
  s.context_value = value;
  return true;
}

void begin_record(const char* writer, unsigned char opcode, std::int64_t id, std::int64_t value) {
  if (!open_group(writer, id, value)) return;
  start(opcode);
  put(1, static_cast<std::uint64_t>(id), 3);
  put(4, static_cast<std::uint64_t>(value), 4);
  finish(opcode);
}

// A 4-byte record with a 24-bit value.
void value_record(const char* writer, unsigned char opcode, std::int64_t value, std::int64_t id,
                  std::int64_t ctx_value) {
  if (!enter_context(writer, id, ctx_value)) return;
  start(opcode);
  put(1, static_cast<std::uint64_t>(value), 3);
  finish(opcode);
}

// A record of a 24-bit field, a 32- or 64-bit field and a 32-bit field.
void range_record(const char* writer, unsigned char opcode, int wide, std::int64_t a, std::int64_t b,
                  std::int64_t c, std::int64_t id, std::int64_t value) {
  if (!enter_context(writer, id, value)) return;
  start(opcode);
  put(1, static_cast<std::uint64_t>(a), 3);
  put(4, static_cast<std::uint64_t>(b), wide);
  put(4 + wide, static_cast<std::uint64_t>(c), 4);
  finish(opcode);
}

}  // namespace
}  // namespace pipeview

using namespace pipeview;

void begin_24_32(std::int64_t id, std::int64_t value) { begin_record("begin_24_32", kBegin, id, value); }

void begin_create_24_32(std::int64_t id, std::int64_t value) {
  begin_record("begin_create_24_32", kBeginCreate, id, value);
}

void empty() {
  if (!open_group("empty", kNoContext, kNoContext)) return;
  start(kEmpty);
  finish(kEmpty);
}

void clock_inc(std::int64_t n) {
  if (!open_group("clock_inc", kNoContext, kNoContext)) return;
  start(kClock);
  put(1, static_cast<std::uint64_t>(n), 3);
  finish(kClock);
  write_t_buff();
}

void milestone(std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value) {
  value_record("milestone", kMilestone, value, ctx_id, ctx_value);
}

void trauma(std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value) {
  value_record("trauma", kTrauma, value, ctx_id, ctx_value);
}

void pool_alloc(std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value) {
  value_record("pool_alloc", kPoolAlloc, value, ctx_id, ctx_value);
}

void pool_dealloc(std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value) {
  value_record("pool_dealloc", kPoolDealloc, value, ctx_id, ctx_value);
}

void pool_trauma(std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value) {
  value_record("pool_trauma", kPoolTrauma, value, ctx_id, ctx_value);
}

void destroy_end(std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value) {
  if (!enter_context("destroy_end", ctx_id, ctx_value)) return;
  start(kDestroyEnd);
  put(1, static_cast<std::uint64_t>(value), 1);
  finish(kDestroyEnd);
  state().context_id = kNoContext;
  state().context_value = kNoContext;
}

void associate_24_32(std::int64_t a, std::int64_t b, std::int64_t ctx_id, std::int64_t ctx_value) {
  if (!enter_context("associate_24_32", ctx_id, ctx_value)) return;
  start(kAssociate);
  put(1, static_cast<std::uint64_t>(a), 3);
  put(4, static_cast<std::uint64_t>(b), 4);
  finish(kAssociate);
}

void annotate_16_32(std::int64_t tag, std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value) {
  if (!enter_context("annotate_16_32", ctx_id, ctx_value)) return;
  start(kAnnotate32);
  put(2, static_cast<std::uint64_t>(tag), 2);
  put(4, static_cast<std::uint64_t>(value), 4);
  finish(kAnnotate32);
}

void annotate_16_64(std::int64_t tag, std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value) {
  if (!enter_context("annotate_16_64", ctx_id, ctx_value)) return;
  start(kAnnotate64);
  put(2, static_cast<std::uint64_t>(tag), 2);
  put(4, static_cast<std::uint64_t>(value), 8);
  finish(kAnnotate64);
}

void annotate_16_32_string(std::int64_t tag, const char* text, int first, int end, std::int64_t ctx_id,
                           std::int64_t ctx_value) {
  if (!enter_context("annotate_16_32_string", ctx_id, ctx_value)) return;
  const bool whole = first == -1 && end == -1;
  const int from = whole || first < 0 ? 0 : first;
  const int to = whole || end > kStringChars ? kStringChars : end;
  start(kAnnotate64);
  put(2, static_cast<std::uint64_t>(tag), 2);
  unsigned char* field = state().group + state().group_length + 4;
  int n = 0;
  for (int i = from; text && i < to && text[i] != '\0'; ++i) field[n++] = static_cast<unsigned char>(text[i]);
  while (n < kStringChars) field[n++] = ' ';
  finish(kAnnotate64);
}

void annotate_8_16(std::int64_t value, std::int64_t tag, std::int64_t ctx_id, std::int64_t ctx_value) {
  if (!enter_context("annotate_8_16", ctx_id, ctx_value)) return;
  start(kAnnotate8);
  put(1, static_cast<std::uint64_t>(tag), 1);
  put(2, static_cast<std::uint64_t>(value), 2);
  finish(kAnnotate8);
}

void pool_range_alloc_24_32_32(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t ctx_id,
                               std::int64_t ctx_value) {
  range_record("pool_range_alloc_24_32_32", kRangeAlloc32, 4, a, b, c, ctx_id, ctx_value);
}

void pool_range_trauma_24_32_32(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t ctx_id,
                                std::int64_t ctx_value) {
  range_record("pool_range_trauma_24_32_32", kRangeTrauma32, 4, a, b, c, ctx_id, ctx_value);
}

void pool_range_alloc_24_64_32(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t ctx_id,
                               std::int64_t ctx_value) {
  range_record("pool_range_alloc_24_64_32", kRangeAlloc64, 8, a, b, c, ctx_id, ctx_value);
}

void pool_range_trauma_24_64_32(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t ctx_id,
                                std::int64_t ctx_value) {
  range_record("pool_range_trauma_24_64_32", kRangeTrauma64, 8, a, b, c, ctx_id, ctx_value);
}
