// Reader of the instruction-form section of "decode.map".
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "decode/settings/settings.hpp"
#include "decode/tables/decode_map.hpp"
#include "decode/tables/map_lines.hpp"
#include "decode/tables/padded_line.hpp"

namespace {

constexpr int kLineMax = 399;
constexpr int kNamesColumn = 238;

using FormLine = PaddedLine<kLineMax>;

// Text from `pos` up to a stop character or the end of the line; `pos` moves past the stop.
std::string take_name(const FormLine& line, int& pos, const char* stops) {
  const int start = pos++;
  if (start >= line.length) return {};
  const int end = std::min(start + static_cast<int>(std::strcspn(line.col + start, stops)), line.length);
  pos = end + 1;
  return std::string(line.col + start, static_cast<std::size_t>(end - start));
}

using namespace std::string_view_literals;

bool is_lsu_unit(std::string_view u) {
  return u == "LSU"sv || u == "LSUonly"sv || u == "LUonly"sv || u == "LSUandLU"sv || u == "LSUorLU"sv;
}

bool is_vector_unit(std::string_view u) {
  return u == "VPU"sv || u == "VSU"sv || u == "VCU"sv || u == "VFU"sv || u == "VSTU"sv;
}

bool is_second(const std::string& iop) {
  const std::size_t two = iop.find('2');
  return two != std::string::npos && iop.compare(two, std::string::npos, "2nd") == 0;
}

// Bit 31 - i set where column i of the form's 32 opcode columns holds `ch`:
// eight columns at a time, each byte equal to `ch` gives its top bit, and one
// multiplication gathers the eight top bits with the first column highest.
std::uint32_t opcode_columns_holding(const FormLine& line, char ch) {
  static_assert(std::endian::native == std::endian::little, "column k is byte k of the word");
  constexpr std::uint64_t kEachByte = 0x0101010101010101;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  constexpr std::uint64_t kGather = 0x8040201008040201;
  std::uint32_t bits = 0;
  for (int k = 0; k < 32; k += 8) {
    std::uint64_t word;
    std::memcpy(&word, line.col + k, sizeof word);
    const std::uint64_t x = word ^ (kEachByte * static_cast<unsigned char>(ch));  // a zero byte where equal
    const std::uint64_t equal = ~(((x & kLow7) + kLow7) | x) & ~kLow7;          // the top bit of each zero byte
    bits = bits << 8 | static_cast<std::uint32_t>((equal >> 7) * kGather >> 56);
  }
  return bits;
}

// Vector, GPR and FPR bits of one 13-column operand group at column c.
std::uint32_t operand_bits(const FormLine& line, int c, std::uint32_t vmx, std::uint32_t gpr, std::uint32_t fpr) {
  return (line.is(c, '1') ? vmx : 0) | (line.is(c + 2, '1') ? gpr : 0) | (line.is(c + 4, '1') ? fpr : 0);
}

void fill_flags(DecodeEntry& e, const FormLine& line) {
  struct Bit {
    int column;
    char ch;
    std::uint32_t flag;
  };
  static constexpr Bit kBits[] = {
      {31, '1', form::kRecordForm}, {33, '1', form::kSplit},      {34, '1', form::kBranch},
      {35, '1', form::kColumn35},   {36, '1', form::kRtEqRb},     {36, '0', form::kRtNeRb},
      {37, '1', form::kGroupStart}, {38, '1', form::kGroupEnd},   {39, '1', form::kMisaligned},
      {40, '1', form::kUcode},      {42, '1', form::kTagsActive}, {42, '0', form::kTagsNotActive},
  };
  for (const Bit& b : kBits)
    if (line.is(b.column, b.ch)) e.flags |= b.flag;
}

void fill_fields(DecodeEntry& e, const FormLine& line) {
  e.reg_use = line.is(44, '1') ? use::kCrD : 0;
  e.cr_d_hard = line.bin(46, 4);
  if (line.is(51, '1')) e.reg_use |= use::kCrA;
  e.cr_a_hard = line.bin(53, 4);
  if (line.is(59, '1')) e.reg_use |= use::kCrB;
  e.cr_b_hard = line.bin(61, 4);
  static constexpr struct {
    int column;
    std::uint32_t bit;
  } kSpecial[] = {{67, use::kLrW}, {69, use::kCtrW}, {71, use::kXerW},  {73, use::kFpscrW},
                  {80, use::kLrR}, {82, use::kCtrR}, {84, use::kXerR}, {86, use::kFpscrR}};
  for (const auto& s : kSpecial)
    if (line.is(s.column, '1')) e.reg_use |= s.bit;
  e.xer_d_hard = line.bin(75, 2);
  e.xer_s_hard = line.bin(88, 2);

  e.reg_use |= operand_bits(line, 93, use::kVmxD1, use::kGprD1, use::kFprD1);
  e.d1_hard = line.bin(99, 6);
  e.reg_use |= operand_bits(line, 106, use::kVmxD2, use::kGprD2, use::kFprD2);
  e.d2_hard = line.bin(112, 6);
  std::int32_t* hards[5] = {&e.s1_hard, &e.s2_hard, &e.s3_hard, &e.s4_hard, &e.s5_hard};
  for (int k = 0; k < 5; ++k) {
    const int c = 119 + 13 * k;
    e.reg_use |= operand_bits(line, c, use::kVmxS1 << k, use::kGprS1 << k, use::kFprS1 << k);
    *hards[k] = line.bin(c + 6, 6);
  }
  if (!line.is(121, '0') && !line.is(121, '1')) e.flags |= form::kRaZeroIsZero;

  e.mux_cr_d = line.bin(184, 2);
  e.mux_cr_a = line.bin(187, 2);
  e.mux_cr_b = line.bin(190, 2);
  std::int32_t* muxes[7] = {&e.mux_d1, &e.mux_d2, &e.mux_s1, &e.mux_s2, &e.mux_s3, &e.mux_s4, &e.mux_s5};
  for (int k = 0; k < 7; ++k) *muxes[k] = line.bin(193 + 4 * k, 3);

  if (line.is(223, '1')) e.flags |= form::kRbPrev;
  e.multi = read_single_dig(line.col + 224);
  if (!line.is(224, '0')) e.flags |= form::kComplex;
  static constexpr struct {
    int column;
    std::uint32_t flag;
  } kLate[] = {{225, form::kSetsScoreB}, {226, form::kChecksScoreB}, {227, form::kSerialized}, {228, form::kNop},
               {229, form::kNoSlot},     {230, form::kStagen},       {231, form::kFpStagen}};
  for (const auto& l : kLate)
    if (line.is(l.column, '1')) e.flags |= l.flag;

  if (line.is(233, 'v')) e.type_flags |= opnd::kVector;
  if (line.is(233, 's')) e.type_flags |= opnd::kScalar;
  if (line.is(232, 's')) e.type_flags |= opnd::kSingleP;
  if (line.is(232, 'd')) e.type_flags |= opnd::kDoubleP;
  if (line.is(234, '6')) e.type_flags |= opnd::k64Bit;
  if (line.is(234, '1')) e.type_flags |= opnd::k128Bit;
  if (line.is(235, '1')) e.type_flags |= opnd::k3Src;
  if (line.is(236, '1')) e.type_flags |= opnd::kNotAfterBranch;
}

// Entries are never freed (not even at exit): they are handed out from
// blocks, which spares a heap request per form line.
DecodeEntry* new_entry() {
  constexpr int kBlock = 256;
  static DecodeEntry* block = nullptr;
  static int used = kBlock;
  if (used == kBlock) {
    block = new DecodeEntry[kBlock];
    used = 0;
  }
  return &block[used++];
}

// The slot an entry was last placed in and that entry, the end of its chain:
// a form group's entries stand on consecutive lines, so most placements
// append to it without walking the chain.
struct LastPlaced {
  DecodeSlot* slot = nullptr;
  DecodeEntry* entry = nullptr;
};

void place(DecodeEntry* e, LastPlaced& last_placed) {
  DecodeTable* t = table_of_primary(e->opcode);
  DecodeSlot& slot = t ? t->slot[e->ext_opcode] : decode_tables()[0].slot[e->opcode];
  if (!slot.first) {
    slot.first = e;
    slot.slot_flags = (slot.slot_flags | slot_flag::kHoldsEntries) & ~slot_flag::kEmpty;
  } else {
    DecodeEntry* last = last_placed.slot == &slot ? last_placed.entry : slot.first;
    while (last->next) last = last->next;
    last->next = e;
  }
  last_placed = {&slot, e};
  ++slot.count;
}

}  // namespace

void read_forms(std::string_view map_text) {
  renew_decode_tables();
  MapLines lines(map_text);
  char text[kLineMax + 1];
  int form_lines = 0;
  LastPlaced last_placed;
  while (lines.next(text, sizeof text)) {
    debug_print("%s\n", text);
    if (text[0] == '.' || text[0] == '#') continue;
    if (std::strncmp(text, "END", 3) == 0) {
      debug_print("DONE!2\n");
      break;
    }
    ++form_lines;
    const FormLine line(text);
    DecodeEntry* e = new_entry();
    // A binary field that starts with '@' is two decimal digits.
    e->match = line.is(0, '@') ? static_cast<std::uint32_t>(line.bin(0, 32)) : opcode_columns_holding(line, '1');
    e->mask |= ~opcode_columns_holding(line, '-');
    e->opcode = static_cast<std::int32_t>(e->match >> 26);
    e->ext_opcode = get_extended(e->match);
    int pos = kNamesColumn;
    e->unit = take_name(line, pos, ",");
    e->arch_name = take_name(line, pos, ",");
    e->iop_name = take_name(line, pos, " \n\r");
    e->lsu = is_lsu_unit(e->unit) ? 1 : 0;
    e->second = is_second(e->iop_name) ? 1 : 0;
    fill_flags(*e, line);
    // The line shows the flags of the flag columns only.
    debug_print("[readmap] - Processing op arch_name %s, iop_name %s, unit %s, %d %d:%d %8X\n", e->arch_name.c_str(),
                e->iop_name.c_str(), e->unit.c_str(), form_lines, e->opcode, e->ext_opcode, e->flags);
    if (is_vector_unit(e->unit)) e->flags |= form::kVectorUnit;
    fill_fields(*e, line);
    resolve_names(*e);
    place(e, last_placed);
  }
}

void readmap(const char* path) {
  MapText text;
  if (!read_map_text(path, text)) {
    std::fprintf(stderr, "[readmap] - ERROR: Map file %s Open Error!\n", path);
    std::exit(1);
  }
  read_forms(text.view());
}
