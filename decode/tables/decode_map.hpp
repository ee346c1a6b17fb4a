// The decode tables read from "decode.map": decode map entries chained per
// decode table slot, and the microcode groups of iop templates in the
// 50-bucket ucode table. Loaded once per run and never freed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Form flags of a decode map entry.
namespace form {
inline constexpr std::uint32_t kRecordForm = 0x1;
inline constexpr std::uint32_t kGroupStart = 0x2;
inline constexpr std::uint32_t kGroupEnd = 0x4;
inline constexpr std::uint32_t kBranch = 0x8;
inline constexpr std::uint32_t kSplit = 0x10;
inline constexpr std::uint32_t kUcode = 0x20;
inline constexpr std::uint32_t kTagsActive = 0x40;
inline constexpr std::uint32_t kTagsNotActive = 0x80;
inline constexpr std::uint32_t kColumn35 = 0x100;
inline constexpr std::uint32_t kRtEqRb = 0x200;
inline constexpr std::uint32_t kRtNeRb = 0x400;
inline constexpr std::uint32_t kMisaligned = 0x800;
inline constexpr std::uint32_t kVmxSimple = 0x2000;
inline constexpr std::uint32_t kComplex = 0x4000;
inline constexpr std::uint32_t kChecksScoreB = 0x8000;
inline constexpr std::uint32_t kSetsScoreB = 0x10000;
inline constexpr std::uint32_t kSerialized = 0x20000;
inline constexpr std::uint32_t kNop = 0x40000;
inline constexpr std::uint32_t kNoSlot = 0x80000;
inline constexpr std::uint32_t kStagen = 0x100000;
inline constexpr std::uint32_t kRbPrev = 0x800000;
inline constexpr std::uint32_t kLoad = 0x1000000;
inline constexpr std::uint32_t kTraceRegs = 0x2000000;
inline constexpr std::uint32_t kRaZeroIsZero = 0x4000000;
inline constexpr std::uint32_t kFpStagen = 0x8000000;
inline constexpr std::uint32_t kVectorUnit = 0x20000000;
}  // namespace form

// Register-use bits of a decode map entry.
namespace use {
inline constexpr std::uint32_t kCrD = 0x1, kCrA = 0x2, kCrB = 0x4;
inline constexpr std::uint32_t kLrW = 0x8, kCtrW = 0x10, kXerW = 0x20, kFpscrW = 0x40;
inline constexpr std::uint32_t kLrR = 0x80, kCtrR = 0x100, kXerR = 0x200, kFpscrR = 0x400;
inline constexpr std::uint32_t kGprD1 = 0x800, kGprD2 = 0x1000;
inline constexpr std::uint32_t kGprS1 = 0x2000;  // S2..S5 follow at << 1 each
inline constexpr std::uint32_t kFprD1 = 0x40000, kFprD2 = 0x80000;
inline constexpr std::uint32_t kFprS1 = 0x100000;
inline constexpr std::uint32_t kVmxD1 = 0x2000000, kVmxD2 = 0x4000000;
inline constexpr std::uint32_t kVmxS1 = 0x8000000;
}  // namespace use

// Operand type bits of a decode map entry.
namespace opnd {
inline constexpr std::uint32_t kVector = 0x1, kScalar = 0x2, kSingleP = 0x4, kDoubleP = 0x8;
inline constexpr std::uint32_t k64Bit = 0x10, k128Bit = 0x20, k3Src = 0x40, kNotAfterBranch = 0x80;
}  // namespace opnd

// Special forms an entry's names stand for (DecodeEntry::name_class).
namespace entry_name {
inline constexpr std::uint32_t kFromSpr = 0x1;       // arch name up to '_' is "mfspr"
inline constexpr std::uint32_t kToSpr = 0x2;         // ... "mtspr"
inline constexpr std::uint32_t kContextSync = 0x4;   // iop "isync_lwsync" or arch "isync"
inline constexpr std::uint32_t kStorageSync = 0x8;   // sync, eieio, lwsync, hwsync, syncpte, tlbsync
inline constexpr std::uint32_t kXerMove = 0x10;      // "mtspr_xer"
inline constexpr std::uint32_t kFromMsr = 0x20;      // "mfmsr"
inline constexpr std::uint32_t kToMsr = 0x40;        // "mtmsr", "mtmsrd"
}  // namespace entry_name

// The instruction image that an iop name's first token (up to '_') selects.
struct CanonicalImage {
  std::string_view name;
  std::uint32_t iword;
  std::int32_t op_code;
};

inline constexpr int kCountRows = 9;  // hardware threads 0-7, row 8 all threads
inline constexpr int kFusedIndices = 10;

struct DecodeEntry {
  std::uint32_t mask = 0, match = 0;
  std::int32_t seq = 0;
  std::uint32_t flags = 0;
  std::int32_t multi = 0;
  std::uint32_t reg_use = 0, type_flags = 0;
  std::int32_t cr_d_hard = 0, cr_a_hard = 0, cr_b_hard = 0;
  std::int32_t d1_hard = 0, d2_hard = 0, xer_d_hard = 0, xer_s_hard = 0;
  std::int32_t s1_hard = 0, s2_hard = 0, s3_hard = 0, s4_hard = 0, s5_hard = 0;
  std::int32_t mux_cr_d = 0, mux_cr_a = 0, mux_cr_b = 0;
  std::int32_t mux_d1 = 0, mux_d2 = 0, mux_s1 = 0, mux_s2 = 0, mux_s3 = 0, mux_s4 = 0, mux_s5 = 0;
  std::int32_t opcode = 0, ext_opcode = 0;
  std::int32_t second = 0, count_value = 0, lsu = 0;
  std::string arch_name, iop_name, unit;
  // Resolved from the names when the entry is read (resolve_names).
  std::uint32_t unit_class = 0;  // class-word unit bits
  std::uint32_t name_class = 0;  // entry_name bits
  const CanonicalImage* canonical = nullptr;
  DecodeEntry* next = nullptr;
  // The instruction-mix counts, after the fields every decode reads.
  std::int64_t i_count[kCountRows] = {};
  std::int64_t exp_count[kCountRows] = {};
  std::int64_t fused_count[kCountRows][kFusedIndices] = {};
};

struct DecodeSlot {
  std::int32_t opcode = 0, ext_opcode = 0;
  std::uint32_t slot_flags = 0;
  std::int32_t count = 0;
  DecodeEntry* first = nullptr;
};

namespace slot_flag {
inline constexpr std::uint32_t kEmpty = 0x8;
inline constexpr std::uint32_t kHoldsEntries = 0x10000000;
}  // namespace slot_flag

// Template flags of an iop template.
namespace tflag {
inline constexpr std::uint32_t kLoopStart = 0x1;
inline constexpr std::uint32_t kXerDst = 0x20, kXerSrc = 0x40;
inline constexpr std::uint32_t kSprDst = 0x80, kSprSrc = 0x100, kComplete = 0x200;
inline constexpr std::uint32_t kLrDst = 0x400, kLrSrc = 0x800, kCtrDst = 0x1000, kCtrSrc = 0x2000;
inline constexpr std::uint32_t kRaNonZero = 0x4000;
inline constexpr std::uint32_t kTagXerDst = 0x8000, kTagXerSrc = 0x10000;
inline constexpr std::uint32_t kTagSprDst = 0x20000, kTagSprSrc = 0x40000, kTagComplete = 0x80000;
inline constexpr std::uint32_t kRepeats = 0x800000;
inline constexpr std::uint32_t kSegmentDst = 0x2000000;
inline constexpr std::uint32_t kComplexClass = 0x4000000;
inline constexpr std::uint32_t kHasRepeat = 0x8000000;
}  // namespace tflag

inline constexpr std::int32_t kRouteBits = 10000;  // route given bit by bit

struct IopTemplate {
  std::int32_t route = 0;
  std::int32_t src_a_sel = 0, src_a_hard = 0, src_a_base = 0;
  std::int32_t src_b_sel = 0, src_b_hard = 0, src_b_base = 0;
  std::int32_t dst_sel = 0, dst_hard = 0, dst_base = 0;
  std::int32_t cr_dst = 0, cr_src_a = 0, cr_src_b = 0;
  std::int32_t xer_dst = 0, xer_src = 0;
  std::int32_t code_a = 0, code_b = 0;
  std::uint32_t tflags = 0;
  std::int32_t route_bit[9] = {};
  std::int32_t repeat = -1;
  std::string name;
  IopTemplate* next = nullptr;
};

struct UcodeGroup {
  bool named = false;  // a bucket without a name holds no group
  std::string name;
  IopTemplate* first = nullptr;
  UcodeGroup* next = nullptr;
};

inline constexpr int kUcodeBuckets = 50;

// The ten decode tables, by the primary opcode they serve.
struct DecodeTable {
  const char* title;
  int primary;  // -1: the opcode table, indexed by primary opcode
  int slots;
  DecodeSlot* slot;
};

// In walking order of the listings and reports: opcode table, 4, 19, 30, 31,
// 58, 59, 62, 63, IOP table (primary 0).
inline constexpr int kDecodeTables = 10;
DecodeTable* decode_tables();
// The table serving primary opcode p, or null when p is served by the opcode table.
DecodeTable* table_of_primary(int p);
UcodeGroup* ucode_table();

// Resets every slot of the ten tables to empty (the arch-file reader's step).
void init_decode_tables(bool progress);
// A number that changes whenever the tables are reset or entries are added,
// for those who keep what they looked up in them.
std::uint32_t decode_tables_generation();
void renew_decode_tables();

// Field rules of the map file. A binary field is read in line: the map's
// form lines hold some twenty each.
inline std::int32_t read_ascii_binary(const char* text, int width) {
  if (text[0] == '@') return (text[1] - '0') * 10 + (text[2] - '0');
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) value = value * 2 + (text[i] == '1' ? 1 : 0);
  return static_cast<std::int32_t>(value);
}
std::int32_t read_ascii_num(const char* text, int width);
std::int32_t read_single_dig(const char* text);
std::int32_t get_extended(std::uint32_t word);
std::int32_t ihash(const char* name);

// The canonical image of an iop name, or null.
const CanonicalImage* canonical_image(const std::string& name);
// Fills the entry's unit_class, name_class and canonical from its names and flags.
void resolve_names(DecodeEntry& e);

// Map loading.
void vosk_initmap();
void vosk_initmap_hardc(const char* path);
void readmap(const char* path);
void readtable(const char* path);
// The same from the map's text, read whole once.
void read_forms(std::string_view map_text);
void read_microcode(std::string_view map_text);
// The ucode group of a name, or null.
UcodeGroup* find_ucode_group(const char* name);

// Lookups.
DecodeSlot* decode_slot(int p, int x);  // null where no slot exists
DecodeEntry* locate_op(int opcode, int ext_opcode, std::uint32_t image);
DecodeEntry* locate_op2(int opcode, int ext_opcode);
DecodeEntry* search_for(const char* name, DecodeSlot* slots, int n);
int is_a_load(int opcode, int ext_opcode);
int is_a_store(int opcode, int ext_opcode);
