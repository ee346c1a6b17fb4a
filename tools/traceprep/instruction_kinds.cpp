#include "tools/traceprep/instruction_kinds.hpp"

#include <array>
#include <cstdio>
#include <initializer_list>

namespace {

// Instruction fields, bits numbered from the least significant.
constexpr unsigned opcode(std::uint32_t w) { return w >> 26; }
constexpr unsigned xo10(std::uint32_t w) { return (w >> 1) & 1023; }
constexpr unsigned xo9(std::uint32_t w) { return (w >> 1) & 511; }
constexpr unsigned xo6(std::uint32_t w) { return (w >> 1) & 63; }
constexpr unsigned xo5(std::uint32_t w) { return (w >> 1) & 31; }
constexpr unsigned xo4(std::uint32_t w) { return (w >> 1) & 15; }
constexpr unsigned field_rt(std::uint32_t w) { return (w >> 21) & 31; }  // also RS and BO
constexpr unsigned field_nb(std::uint32_t w) { return (w >> 11) & 31; }

// Byte counts that depend on the word.
constexpr int kCountNB = -1;        // the NB field
constexpr int kCountMultiple = -2;  // 4 x (32 - RT), or RS for a store

struct FormGroup {
  Kind kind;
  int bytes;
  std::initializer_list<std::uint16_t> extended;
};

// Opcode 31 by 10-bit extended opcode.
constexpr FormGroup kOpcode31Groups[] = {
    {Kind::Load, 1, {7, 87, 119, 534, 853}},
    {Kind::Load, 2, {39, 279, 311, 343, 375, 790, 821}},
    {Kind::Load, 4, {20, 23, 55, 71, 341, 373, 524, 535, 556, 567, 652, 684, 789, 855}},
    {Kind::Load, 8, {21, 53, 84, 332, 588, 599, 620, 631, 716, 748, 885}},
    {Kind::Load, 16, {103, 359, 519, 551, 775, 780, 791, 807, 812, 823, 844, 876, 908, 940, 972, 1004}},
    {Kind::Load, kCountNB, {597, 629}},
    {Kind::Store, 1, {135, 215, 247, 662, 981}},
    {Kind::Store, 2, {167, 407, 439, 918, 949}},
    {Kind::Store, 4, {150, 151, 183, 199, 663, 695, 917, 983}},
    {Kind::Store, 8, {149, 181, 214, 727, 759, 1013}},
    {Kind::Store, 16, {231, 487, 647, 679, 903, 919, 935, 951}},
    {Kind::Store, kCountNB, {725, 757}},
    {Kind::LoadCounted, 0, {277, 533, 565}},
    {Kind::StoreCounted, 0, {661, 693}},
    {Kind::StorageOther, 0, {54, 86, 246, 274, 278, 306, 308, 310, 338, 434, 438, 466, 470, 758, 982, 1014}},
    {Kind::StreamTouch, 0, {342, 374}},
    {Kind::Plain, 0, {0,   4,   6,   19,  24,  26,  27,  28,  29,  32,  38,  58,  60,  61,  64,  68,  82,  83,
                      90,  93,  107, 114, 118, 122, 124, 144, 146, 152, 153, 154, 178, 184, 186, 210, 216, 217,
                      242, 248, 264, 284, 307, 316, 331, 339, 360, 363, 370, 371, 402, 412, 444, 467, 476, 488,
                      498, 499, 502, 508, 512, 520, 522, 531, 536, 537, 539, 541, 544, 566, 595, 598, 607, 616,
                      619, 627, 630, 648, 650, 659, 664, 665, 696, 712, 714, 728, 729, 735, 744, 746, 747, 760,
                      776, 778, 792, 794, 818, 822, 824, 826, 827, 843, 851, 854, 872, 875, 886, 915, 920, 921,
                      922, 952, 954, 986, 1000}},
};

// Opcode 31 forms of no storage access by 9-bit extended opcode.
constexpr std::uint16_t kOpcode31Plain9[] = {8,   9,   10,  11,  40,  73,  75,  104, 136, 138, 200, 202,
                                             232, 233, 234, 235, 266, 457, 459, 489, 491};
constexpr unsigned kOpcode31Plain6 = 36;

// Opcode 19: branches and forms of no storage access, by 10-bit extended opcode.
constexpr std::uint16_t kOpcode19Branches[] = {16, 18, 50, 82, 274, 528};
constexpr std::uint16_t kOpcode19Plain[] = {0, 33, 129, 150, 193, 225, 257, 289, 417, 449};

// Opcodes 59 and 63: A forms of no storage access, bit x set for 5-bit extended opcode x.
constexpr std::uint32_t kOpcode59PlainMask = 0xf7740000;
constexpr std::uint32_t kOpcode63PlainMask = 0xf7f40000;
// Opcode 63 X forms of no storage access, by 10-bit extended opcode.
constexpr std::uint16_t kOpcode63Plain[] = {0,   8,   12,  14,  15,  32,  38,  40,  64,  70,  72,  134,
                                            136, 264, 392, 424, 456, 488, 583, 711, 814, 815, 846};

// Opcode 30 forms (4-bit extended opcode) that need no message when bit 4 is set.
constexpr std::uint16_t kOpcode30Known[] = {8, 9, 12, 13, 14, 15};

// Primary opcodes that report as unknown.
constexpr std::uint16_t kUnknownPrimary[] = {0, 1, 5, 6};

struct Form {
  Kind kind;
  int bytes;
  bool known;
};

struct PrimaryRow {
  unsigned opcode;
  Kind kind;
  int bytes;
};

// Loads and stores with a primary opcode of their own.
constexpr PrimaryRow kPrimaryForms[] = {
    {32, Kind::Load, 4},  {33, Kind::Load, 4},  {34, Kind::Load, 1},  {35, Kind::Load, 1},
    {36, Kind::Store, 4}, {37, Kind::Store, 4}, {38, Kind::Store, 1}, {39, Kind::Store, 1},
    {40, Kind::Load, 2},  {41, Kind::Load, 2},  {42, Kind::Load, 2},  {43, Kind::Load, 2},
    {44, Kind::Store, 2}, {45, Kind::Store, 2}, {46, Kind::Load, kCountMultiple}, {47, Kind::Store, kCountMultiple},
    {48, Kind::Load, 4},  {49, Kind::Load, 4},  {50, Kind::Load, 8},  {51, Kind::Load, 8},
    {52, Kind::Store, 4}, {53, Kind::Store, 4}, {54, Kind::Store, 8}, {55, Kind::Store, 8},
    {56, Kind::Load, 16}, {57, Kind::Load, 16}, {58, Kind::Load, 0},  {61, Kind::Store, 16},
    {62, Kind::Store, 0},
};

template <std::size_t N>
constexpr bool listed(const std::uint16_t (&list)[N], unsigned value) {
  for (std::uint16_t entry : list)
    if (entry == value) return true;
  return false;
}

// The opcode-31 table by 10-bit extended opcode; a form listed twice fails the build.
constexpr std::array<Form, 1024> build_opcode31() {
  std::array<Form, 1024> table{};
  for (const FormGroup& group : kOpcode31Groups) {
    for (std::uint16_t extended : group.extended) {
      if (table[extended].known) throw "opcode 31 form listed twice";
      table[extended] = Form{group.kind, group.bytes, true};
    }
  }
  return table;
}
constexpr std::array<Form, 1024> kOpcode31 = build_opcode31();

constexpr std::array<Form, 64> build_primary() {
  std::array<Form, 64> table{};
  for (const PrimaryRow& row : kPrimaryForms) table[row.opcode] = Form{row.kind, row.bytes, true};
  return table;
}
constexpr std::array<Form, 64> kPrimary = build_primary();

unsigned resolve_count(int bytes, std::uint32_t word) {
  if (bytes == kCountMultiple) return 4 * (32 - field_rt(word));
  if (bytes == kCountNB) return field_nb(word);
  return static_cast<unsigned>(bytes);
}

// DS forms: the low two bits of the word select the access size.
unsigned ds_count(unsigned op, std::uint32_t word) {
  switch (word & 3) {
    case 2:
      return op == 58 ? 4 : 16;
    case 3:
      return 8 * (32 - field_rt(word));
    default:
      return 8;
  }
}

InstrKind plain() { return InstrKind{Kind::Plain, 0}; }

// Reports a form outside the tables. Its numbers print as signed 32-bit ints,
// like the word number of the read errors.
void report_unknown(const char* format, unsigned number, unsigned word_number) {
  std::fprintf(stderr, format, static_cast<int>(number), static_cast<int>(word_number));
}

InstrKind opcode31(std::uint32_t word, unsigned word_number) {
  if (xo6(word) == kOpcode31Plain6 || listed(kOpcode31Plain9, xo9(word))) return plain();
  const Form& form = kOpcode31[xo10(word)];
  if (!form.known) {
    report_unknown("Unknown instr. with op: 31 and opext: %i on word %i.\n", xo10(word), word_number);
    return plain();
  }
  return InstrKind{form.kind, resolve_count(form.bytes, word)};
}

}  // namespace

InstrKind itype(std::uint32_t word, unsigned word_number) {
  const unsigned op = opcode(word);
  switch (op) {
    case 16:
    case 17:
    case 18:
      return InstrKind{Kind::Branch, 0};
    case 19:
      if (listed(kOpcode19Branches, xo10(word))) return InstrKind{Kind::Branch, 0};
      if (!listed(kOpcode19Plain, xo10(word)))
        report_unknown("Unknown instr. with op: 19 and opext: %i on word %i.\n", xo10(word), word_number);
      return plain();
    case 30:
      if ((word >> 4) & 1 && !listed(kOpcode30Known, xo4(word)))
        report_unknown("Unknown instr. with op: 30 and opext:%i on word %i.\n", xo4(word), word_number);
      return plain();
    case 31:
      return opcode31(word, word_number);
    case 58:
    case 62:
      return InstrKind{kPrimary[op].kind, ds_count(op, word)};
    case 59:
      if (!((kOpcode59PlainMask >> xo5(word)) & 1))
        report_unknown("Unknown instr. with op: 59 and opext: %i on word %i.\n", xo5(word), word_number);
      return plain();
    case 63:
      if (!((kOpcode63PlainMask >> xo5(word)) & 1) && !listed(kOpcode63Plain, xo10(word)))
        report_unknown("Unknown instr. with op: 63 and opext: %i on word %i.\n", xo10(word), word_number);
      return plain();
    default:
      break;
  }
  if (listed(kUnknownPrimary, op)) {
    std::fprintf(stderr, "Unknown instr. with op: %i on word %i.  Complete instr=%08x\n", static_cast<int>(op),
                 static_cast<int>(word_number), word);
    return plain();
  }
  const Form& form = kPrimary[op];
  if (!form.known) return plain();
  return InstrKind{form.kind, resolve_count(form.bytes, word)};
}

bool uncondbranch(std::uint32_t word) {
  constexpr unsigned kBranchAlways = 20;
  const unsigned op = opcode(word);
  if (op == 18) return true;
  if (op == 16) return field_rt(word) == kBranchAlways;
  if (op == 19) return (xo10(word) == 16 || xo10(word) == 528) && field_rt(word) == kBranchAlways;
  return false;
}
