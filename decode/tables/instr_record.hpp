// The instruction record: one traced instruction or internal operation (iop)
// as the trace adapter hands it to the model, with its record flags and class
// word bits.
#pragma once

#include <cstdint>

// Sizes all six register arrays of the record, so a change alters both the part before
// `source_valid` and the traced values after it.
inline constexpr int kRegListSize = 40;

// No member has a default, so a record defined without an initializer holds indeterminate values.
// A plain copy duplicates `next` and `mnemonic` as pointers: the copy then links to the same
// successor and shares the text.
struct instr_struct_type {
  std::uint64_t iaddr, iaddr_vsid, daddr, daddr_vsid, target_addr, target_vsid, dval;
  std::uint64_t iaddr_rpn, daddr_rpn, target_rpn;
  std::uint64_t iaddr_page_size, daddr_page_size, target_page_size;
  std::uint32_t iword;
  std::int32_t op_code, ext_op;
  std::uint32_t flags;
  std::int32_t access;
  std::uint32_t iclass;
  const char* mnemonic;  // owned by the decode tables, or a literal
  std::int32_t count, sequence, expansion_mark;
  std::int32_t num_sources, num_dests;
  std::int32_t sources[kRegListSize], dests[kRegListSize];
  std::int32_t dlen, multi;
  instr_struct_type* next;
  // The traced register values, last: a copy may leave them out
  // (decode/tables/record_copy.hpp).
  std::int32_t source_valid[kRegListSize], dest_valid[kRegListSize];
  // With 40 entries, the four arrays from `source_valid` on take 2 * 40 * 4 + 2 * 40 * 8 = 960
  // bytes, which a copy without the values saves. A member added after them would be lost in such
  // a copy.
  std::uint64_t source_values[kRegListSize], dest_values[kRegListSize];
};

// Record flags.
namespace rec_flag {
// Contains the bit of `kSequenceMismatch`, so a nonzero `flags & kEndOfTrace` does not prove the
// end of the trace; both bits must be compared, as in `(flags & 0x3) == 0x3`.
inline constexpr std::uint32_t kEndOfTrace = 0x3;
inline constexpr std::uint32_t kSequenceMismatch = 0x2;
inline constexpr std::uint32_t kIllegal = 0x8;
inline constexpr std::uint32_t kXerSoOvWritten = 0x20;
inline constexpr std::uint32_t kXerCaRead = 0x40;
inline constexpr std::uint32_t kXerCaWritten = 0x80;
inline constexpr std::uint32_t kBranch = 0x100;
inline constexpr std::uint32_t kUnconditional = 0x200;
// Taken and not taken have separate bits, so a clear `kTaken` alone does not say that `kNotTaken`
// is set.
inline constexpr std::uint32_t kTaken = 0x400;
inline constexpr std::uint32_t kNotTaken = 0x800;
inline constexpr std::uint32_t kAbsolute = 0x2000;
inline constexpr std::uint32_t kLink = 0x4000;
inline constexpr std::uint32_t kBoLowBit = 0x8000;
inline constexpr std::uint32_t kDataNotAvail = 0x40000;
inline constexpr std::uint32_t kSyscall = 0x80000;
inline constexpr std::uint32_t kMicrocoded = 0x100000;
inline constexpr std::uint32_t kCracked = 0x200000;
inline constexpr std::uint32_t kNoSlot = 0x1000000;
inline constexpr std::uint32_t kNop = 0x2000000;
inline constexpr std::uint32_t kGroupStart = 0x4000000;
inline constexpr std::uint32_t kGroupEnd = 0x8000000;
inline constexpr std::uint32_t kIaddrPageValid = 0x10000000;
inline constexpr std::uint32_t kDaddrPageValid = 0x20000000;
inline constexpr std::uint32_t kTargetPageValid = 0x40000000;
inline constexpr std::uint32_t kDvalValid = 0x80000000;
// The union of the four validity flags above; it must change along with them.
inline constexpr std::uint32_t kTopBits = 0xF0000000;  // page-size and data-value validity
}  // namespace rec_flag

// Class word bits.
namespace cls {
// These bits belong to `iclass` and reuse the values of the record flags: 0x80000000 is `kLsu`
// here but `kDvalValid` in `flags`, so the two words must not be mixed.
inline constexpr std::uint32_t kLsu = 0x80000000;
inline constexpr std::uint32_t kFxu = 0x40000000;
inline constexpr std::uint32_t kFpu = 0x20000000;
inline constexpr std::uint32_t kBru = 0x10000000;
inline constexpr std::uint32_t kVector = 0x1000000;
// This and the next three values are `kLsu` plus one bit of their own, here 0x1000. Setting one
// also sets `kLsu`, and a test for one must compare the whole value, since a plain nonzero test
// succeeds for any class with `kLsu`.
inline constexpr std::uint32_t kLsuOnly = 0x80001000;
inline constexpr std::uint32_t kLuOnly = 0x80000100;
inline constexpr std::uint32_t kLsuOrLu = 0x80100000;
inline constexpr std::uint32_t kLsuAndLu = 0x80200000;
// The five `kVmx` values are built the same way on `kVector`: 0x1000040 is 0x1000000 | 0x40.
inline constexpr std::uint32_t kVmxComplex = 0x1000040;
inline constexpr std::uint32_t kVmxFloat = 0x1000400;
inline constexpr std::uint32_t kVmxPermute = 0x1000800;
inline constexpr std::uint32_t kVmxCrypto = 0x1004000;
inline constexpr std::uint32_t kVmxStore = 0x1008000;
inline constexpr std::uint32_t kComplex = 0x1;
inline constexpr std::uint32_t kLoad = 0x4;
// A different bit from `kVector` (0x1000000); neither implies the other.
inline constexpr std::uint32_t kVectorType = 0x8;
inline constexpr std::uint32_t kFpStagen = 0x10;
inline constexpr std::uint32_t kStagen = 0x20;
inline constexpr std::uint32_t kScalar = 0x80;
inline constexpr std::uint32_t kSprMove = 0x200;
inline constexpr std::uint32_t k64Bit = 0x2000;
inline constexpr std::uint32_t kContext = 0x10000;
inline constexpr std::uint32_t kExecute = 0x20000;
inline constexpr std::uint32_t kRbPrev = 0x40000;
inline constexpr std::uint32_t kComplete = 0x80000;
inline constexpr std::uint32_t k3Src = 0x400000;
inline constexpr std::uint32_t kNotAfterBranch = 0x800000;
inline constexpr std::uint32_t kDoubleP = 0x2000000;
inline constexpr std::uint32_t kSingleP = 0x4000000;
inline constexpr std::uint32_t k128Bit = 0x8000000;
}  // namespace cls
