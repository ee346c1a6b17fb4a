// The record writers: each assembles one record in the record group, after
// moving the record pending there to the record buffer.
#include <bit>
#include <cstring>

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

// The record being assembled: the group's bytes from its length on, the
// opcode byte first and the fields zero. Opcodes and field widths are
// constants of each writer, so the record's stores are laid out at compile time.
template <unsigned char Opcode>
unsigned char* start() {
  StreamState& s = state();
  unsigned char* record = s.group + s.group_length;
  std::memset(record, 0, record_length(Opcode));
  record[0] = Opcode;
  return record;
}

// Writes the low `Bytes` bytes of v at `field`, most significant first: on a
// little-endian host a byte swap and one store for the 2-, 4- and 8-byte
// fields, a byte and a 2-byte store for the 3-byte ones.
template <int Bytes>
void put(unsigned char* field, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little && Bytes == 8) {
    const std::uint64_t big = __builtin_bswap64(v);
    std::memcpy(field, &big, 8);
  } else if constexpr (std::endian::native == std::endian::little && Bytes == 4) {
    const std::uint32_t big = __builtin_bswap32(static_cast<std::uint32_t>(v));
    std::memcpy(field, &big, 4);
  } else if constexpr (std::endian::native == std::endian::little && Bytes == 3) {
    field[0] = static_cast<unsigned char>(v >> 16);
    put<2>(field + 1, v);
  } else if constexpr (std::endian::native == std::endian::little && Bytes == 2) {
    const std::uint16_t big = __builtin_bswap16(static_cast<std::uint16_t>(v));
    std::memcpy(field, &big, 2);
  } else {
    for (int i = Bytes - 1; i >= 0; --i) {
      field[i] = static_cast<unsigned char>(v);
      v >>= 8;
    }
  }
}

template <unsigned char Opcode>
void finish() {
  state().group_length += record_length(Opcode);
}

bool bound(const char* writer) {
  if (state().bound) return true;
  report("[%s] - ERROR: Command must be preceded by a something!\n", writer);
  return false;
}

// Common head of the writers that open a group (begins, empty, clock): closes
// the group before and sets the current context.
template <bool MayEmpty = true>
bool open_group(const char* writer, std::int64_t id, std::int64_t value) {
  StreamState& s = state();
  if (stream_mode == kPipeOff || !bound(writer)) return false;
  s.group[0] |= kCloseBit;
  move_group_to_buffer<MayEmpty>();
  s.context_id = id;
  s.context_value = value;
  return true;
}

template <unsigned char Opcode>
void begin_record(const char* writer, std::int64_t id, std::int64_t value) {
  if (!open_group(writer, id, value)) return;
  unsigned char* record = start<Opcode>();
  put<3>(record + 1, static_cast<std::uint64_t>(id));
  put<4>(record + 4, static_cast<std::uint64_t>(value));
  finish<Opcode>();
}

// Empties the buffer for a writer about to add to it; the callee keeps every
// register, so that the writers' common path, which never calls, saves none.
[[clang::preserve_most, gnu::noinline]] void empty_for_writer() { auto_empty(); }

// Whether the buffer takes the pending record and a begin record, the most
// enter_context moves into it, without being emptied first.
bool takes_context_records() {
  const StreamState& s = state();
  return s.buffer_length + s.group_length + record_length(kBegin) <= kPipeBufferSize;
}

// Common head of the writers with a context: false when nothing is written.
// A new context closes the pending record and writes its begin record
// (begin_24_32's record) straight into the buffer, where the group would
// have moved it next; inline, since it heads every record of an op. The
// lengths are kept in locals between the byte stores, which may alias them.
// MayEmpty false: the caller has found takes_context_records() true, so the
// buffer is never emptied (and the writer makes no call that needs a frame).
template <bool MayEmpty = true>
[[gnu::always_inline]] inline bool enter_context(const char* writer, std::int64_t id, std::int64_t value) {
  StreamState& s = state();
  if (stream_mode == kPipeOff || !bound(writer)) return false;
  const bool same = id == s.context_id && value == s.context_value;
  if (!same) s.group[0] |= kCloseBit;
  const int pending = s.group_length;
  if (MayEmpty && s.buffer_length + pending > kPipeBufferSize) empty_for_writer();
  int length = s.buffer_length;
  std::memcpy(s.buffer + length, s.group, kPipeGroupSize);
  length += pending;
  s.group_length = 0;
  if (!same) {
    s.context_id = id;
    s.context_value = value;
    constexpr int kBeginLength = record_length(kBegin);
    if (MayEmpty && length + kBeginLength > kPipeBufferSize) {
      s.buffer_length = length;
      empty_for_writer();
      length = s.buffer_length;
    }
    unsigned char* record = s.buffer + length;
    record[0] = kBegin;
    put<3>(record + 1, static_cast<std::uint64_t>(id));
    put<4>(record + 4, static_cast<std::uint64_t>(value));
    length += kBeginLength;
  }
  s.buffer_length = length;
  return true;
}

// Writes a record of a context: enter_context, then `write` (which assembles
// the record) unless nothing is written. Where the buffer takes the records
// enter_context moves as it stands, in line without a call that needs a
// frame; otherwise out of line, emptying the buffer where it must.
template <class Write>
[[gnu::noinline]] void context_record_emptying(const char* writer, std::int64_t id, std::int64_t value,
                                               Write write) {
  if (enter_context<true>(writer, id, value)) write();
}

template <class Write>
[[gnu::always_inline]] inline void context_record(const char* writer, std::int64_t id, std::int64_t value,
                                                  Write write) {
  if (stream_mode == kPipeOff) return;  // first, as in enter_context: the programs without prints drop all
  if (!takes_context_records()) [[unlikely]]
    return context_record_emptying(writer, id, value, write);
  if (enter_context<false>(writer, id, value)) write();
}

// A 4-byte record with a 24-bit value: the opcode byte and the value's three
// bytes as one big-endian word, at the start of the group, which
// enter_context leaves empty.
template <unsigned char Opcode>
void value_record(const char* writer, std::int64_t value, std::int64_t id, std::int64_t ctx_value) {
  context_record(writer, id, ctx_value, [value] {
    static_assert(record_length(Opcode) == 4);
    StreamState& s = state();
    put<4>(s.group, std::uint64_t{Opcode} << 24 | (static_cast<std::uint64_t>(value) & 0xFFFFFF));
    s.group_length = record_length(Opcode);
  });
}

// A record of a 24-bit field, a 32- or 64-bit field and a 32-bit field.
template <unsigned char Opcode, int Wide>
void range_record(const char* writer, std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t id,
                  std::int64_t value) {
  context_record(writer, id, value, [a, b, c] {
    unsigned char* record = start<Opcode>();
    put<3>(record + 1, static_cast<std::uint64_t>(a));
    put<Wide>(record + 4, static_cast<std::uint64_t>(b));
    put<4>(record + 4 + Wide, static_cast<std::uint64_t>(c));
    finish<Opcode>();
  });
}

}  // namespace
}  // namespace pipeview

using namespace pipeview;

void begin_24_32(std::int64_t id, std::int64_t value) { begin_record<kBegin>("begin_24_32", id, value); }

void begin_create_24_32(std::int64_t id, std::int64_t value) {
  begin_record<kBeginCreate>("begin_create_24_32", id, value);
}

void empty() {
  if (!open_group("empty", kNoContext, kNoContext)) return;
  start<kEmpty>();
  finish<kEmpty>();
}

namespace pipeview {
namespace {

// The clock record, which goes to the buffer at once behind the pending
// record. MayEmpty false: the buffer takes both without being emptied.
template <bool MayEmpty>
[[gnu::always_inline]] inline void write_clock(std::int64_t n) {
  if (!open_group<MayEmpty>("clock_inc", kNoContext, kNoContext)) return;
  put<3>(start<kClock>() + 1, static_cast<std::uint64_t>(n));
  finish<kClock>();
  move_group_to_buffer<MayEmpty>();
}

[[gnu::noinline]] void write_clock_emptying(std::int64_t n) { write_clock<true>(n); }

}  // namespace
}  // namespace pipeview

// Once a cycle: in line without a call that needs a frame where the buffer
// takes the pending record and the clock record as it stands.
void clock_inc(std::int64_t n) {
  if (stream_mode == kPipeOff) return;  // first, as in open_group
  const StreamState& s = state();
  if (s.buffer_length + s.group_length + record_length(kClock) > kPipeBufferSize) [[unlikely]]
    return write_clock_emptying(n);
  write_clock<false>(n);
}

void milestone(std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value) {
  value_record<kMilestone>("milestone", value, ctx_id, ctx_value);
}

void trauma(std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value) {
  value_record<kTrauma>("trauma", value, ctx_id, ctx_value);
}

void pool_alloc(std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value) {
  value_record<kPoolAlloc>("pool_alloc", value, ctx_id, ctx_value);
}

void pool_dealloc(std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value) {
  value_record<kPoolDealloc>("pool_dealloc", value, ctx_id, ctx_value);
}

void pool_trauma(std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value) {
  value_record<kPoolTrauma>("pool_trauma", value, ctx_id, ctx_value);
}

void destroy_end(std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value) {
  context_record("destroy_end", ctx_id, ctx_value, [value] {
    put<1>(start<kDestroyEnd>() + 1, static_cast<std::uint64_t>(value));
    finish<kDestroyEnd>();
    state().context_id = kNoContext;
    state().context_value = kNoContext;
  });
}

void associate_24_32(std::int64_t a, std::int64_t b, std::int64_t ctx_id, std::int64_t ctx_value) {
  context_record("associate_24_32", ctx_id, ctx_value, [a, b] {
    unsigned char* record = start<kAssociate>();
    put<3>(record + 1, static_cast<std::uint64_t>(a));
    put<4>(record + 4, static_cast<std::uint64_t>(b));
    finish<kAssociate>();
  });
}

void annotate_16_32(std::int64_t tag, std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value) {
  context_record("annotate_16_32", ctx_id, ctx_value, [tag, value] {
    unsigned char* record = start<kAnnotate32>();
    put<2>(record + 2, static_cast<std::uint64_t>(tag));
    put<4>(record + 4, static_cast<std::uint64_t>(value));
    finish<kAnnotate32>();
  });
}

void annotate_16_64(std::int64_t tag, std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value) {
  context_record("annotate_16_64", ctx_id, ctx_value, [tag, value] {
    unsigned char* record = start<kAnnotate64>();
    put<2>(record + 2, static_cast<std::uint64_t>(tag));
    put<8>(record + 4, static_cast<std::uint64_t>(value));
    finish<kAnnotate64>();
  });
}

void annotate_16_32_string(std::int64_t tag, const char* text, int first, int end, std::int64_t ctx_id,
                           std::int64_t ctx_value) {
  context_record("annotate_16_32_string", ctx_id, ctx_value, [tag, text, first, end] {
    const bool whole = first == -1 && end == -1;
    const int from = whole || first < 0 ? 0 : first;
    const int to = whole || end > kStringChars ? kStringChars : end;
    unsigned char* record = start<kAnnotate64>();
    put<2>(record + 2, static_cast<std::uint64_t>(tag));
    unsigned char* field = record + 4;
    int n = 0;
    for (int i = from; text && i < to && text[i] != '\0'; ++i) field[n++] = static_cast<unsigned char>(text[i]);
    while (n < kStringChars) field[n++] = ' ';
    finish<kAnnotate64>();
  });
}

void annotate_8_16(std::int64_t value, std::int64_t tag, std::int64_t ctx_id, std::int64_t ctx_value) {
  context_record("annotate_8_16", ctx_id, ctx_value, [tag, value] {
    unsigned char* record = start<kAnnotate8>();
    put<1>(record + 1, static_cast<std::uint64_t>(tag));
    put<2>(record + 2, static_cast<std::uint64_t>(value));
    finish<kAnnotate8>();
  });
}

void pool_range_alloc_24_32_32(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t ctx_id,
                               std::int64_t ctx_value) {
  range_record<kRangeAlloc32, 4>("pool_range_alloc_24_32_32", a, b, c, ctx_id, ctx_value);
}

void pool_range_trauma_24_32_32(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t ctx_id,
                                std::int64_t ctx_value) {
  range_record<kRangeTrauma32, 4>("pool_range_trauma_24_32_32", a, b, c, ctx_id, ctx_value);
}

void pool_range_alloc_24_64_32(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t ctx_id,
                               std::int64_t ctx_value) {
  range_record<kRangeAlloc64, 8>("pool_range_alloc_24_64_32", a, b, c, ctx_id, ctx_value);
}

void pool_range_trauma_24_64_32(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t ctx_id,
                                std::int64_t ctx_value) {
  range_record<kRangeTrauma64, 8>("pool_range_trauma_24_64_32", a, b, c, ctx_id, ctx_value);
}
