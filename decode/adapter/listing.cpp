/*
 * Prints decode map entries as readable text, found by opcode pair, by instruction image or by
 * mnemonic. Each search hands its first entry to print_entry(), which walks on through later
 * entries that have the same mask and fit the image. An ordinary entry is turned into operand
 * labels and then into unit, register and flag lines; a microcoded one is expanded through
 * millicode() and its iops are printed instead. Labels are either symbolic, built from the crack
 * selector tables, or the register numbers those selectors yield for the image. Iop lists go back
 * to the pool after printing.
 */
#include "decode/adapter/listing.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "decode/adapter/expansion.hpp"
#include "decode/adapter/operands.hpp"
#include "decode/tables/pools.hpp"

namespace {

using operands::Base;
using operands::Fix;
using operands::Pick;
using operands::When;

constexpr const char* kDashes = "-------------------------------------------\n";

// Where the cracker takes an operand from, in the listing's words.
std::string field_label(Base b, bool shortened) {
  // The field labels carry a %s mark that symbolic() replaces with a condition prefix or with
  // nothing; they are not printf formats. Bits are numbered from the most significant end, so
  // image[5:10] spans six bits and the shortened form drops the lowest of them.
  switch (b) {
    case Base::T: return shortened ? "RD/%simage[5:9]" : "RD/%simage[5:10]";
    case Base::A: return shortened ? "RA/%simage[10:14]" : "RA/%simage[10:15]";
    case Base::B: return shortened ? "RB/%simage[15:19]" : "RB/%simage[15:20]";
    case Base::C: return shortened ? "RC/%simage[20:24]" : "RC/%simage[20:25]";
    case Base::T1: return "RD/%simage[5:10]+1";
    default: return "";
  }
}

std::string hard_label(std::int32_t value) { return "R" + std::to_string(value) + "/hardcoded"; }

// Operand selectors, in the order D1, D2, S1 to S5.
enum Operand { kD1, kD2, kS1, kS2, kS3, kS4, kS5, kOperands };

// A label of a value forced odd or even names the field without its last bit,
// except for the "h >= 32" codes of the D1 and S1 selectors, whose labels keep
// the whole field.
struct FullRange {
  Operand operand;
  int code;
};
constexpr FullRange kFullRangeForced[] = {{kD1, 21}, {kD1, 26}, {kS1, 24}, {kS1, 26}, {kS1, 27}};

// Only a forced parity can shorten a label. A D1 operand with code 21 that forces field T odd
// still returns false, so its label ends in image[5:10]|1 rather than image[5:9]|1.
bool shortens(Operand operand, int code, const Pick& p) {
  if (p.fix != Fix::Odd && p.fix != Fix::Even) return false;
  for (const FullRange& f : kFullRangeForced)
    if (f.operand == operand && f.code == code) return false;
  return true;
}

// Conditions on hard values are settled here from the entry. Conditions on image bits cannot be,
// since no image is passed in, so they stay visible in the label as a prefix.
std::string symbolic(const Pick& p, bool shortened, std::int32_t own, const DecodeEntry& e) {
  bool holds = false;
  switch (p.when) {
    case When::OwnGt0: holds = own > 0; break;
    case When::OwnGe32: holds = own >= 32; break;
    case When::S2Ge32: holds = e.s2_hard >= 32; break;
    case When::D1Ge32: holds = e.d1_hard >= 32; break;
    case When::Always: holds = true; break;
    default: break;
  }
  const char* bit_prefix = p.when == When::Bit1 ? "image[31]|" : p.when == When::Bit2 ? "image[30]|"
                           : p.when == When::Bit4 ? "image[29]|" : p.when == When::Bit8 ? "image[28]|" : "";
  // Bases with a fixed number return at once, without prefix or parity suffix. p.add counts only
  // when the condition holds: ThirtyTwo with an add of 1 gives R33/hardcoded, otherwise
  // R32/hardcoded.
  switch (p.base) {
    case Base::Own: return hard_label(own);
    case Base::D1Hard: return hard_label(e.d1_hard);
    case Base::S2Hard: return hard_label(e.s2_hard);
    case Base::S5Hard: return hard_label(e.s5_hard);
    case Base::Zero: return hard_label(holds ? p.add : 0);
    case Base::ThirtyTwo: return hard_label(32 + (holds ? p.add : 0));
    default: break;
  }
  std::string label = field_label(p.base, shortened);
  const std::size_t mark = label.find("%s");
  // A condition that holds appears as a constant 1 in front of the field: base T with
  // When::OwnGe32, an own value of 40 and no parity fix gives RD/1|image[5:10].
  label.replace(mark, 2, std::string(bit_prefix[0] ? bit_prefix : holds ? "1|" : ""));
  if (p.fix == Fix::Odd) label += "|1";
  if (p.fix == Fix::Even || p.fix == Fix::AndEF) label += "|0";
  return label;
}

struct Labels {
  std::string d1, d2, s[5], cra, crb, crd;
};

// Mode 0 does not look at the image. The other modes run the same kCrackSelectors that the
// symbolic labels are read from, so both kinds of label follow one set of tables.
Labels labels_of(const DecodeEntry& e, int mode, std::uint32_t image) {
  Labels l;
  if (mode != 0) {
    const operands::Selected v = operands::select(operands::kCrackSelectors, e, image, 0);
    auto reg = [](std::int32_t r) { return "R" + std::to_string(r); };
    l.d1 = reg(v.d1);
    l.d2 = reg(v.d2);
    for (int k = 0; k < 5; ++k) l.s[k] = reg(v.s[k]);
    l.cra = e.mux_cr_a == 1 ? "C" + std::to_string(e.cr_a_hard) + "/hardcoded" : reg(v.cra);
    l.crb = reg(v.crb);
    l.crd = e.mux_cr_d == 1 ? hard_label(e.cr_d_hard) : reg(v.crd);
    return l;
  }
  // These arrays and kCrackSelectors.table are indexed by Operand, so a change to that order has
  // to be made in each of them.
  const std::int32_t codes[kOperands] = {e.mux_d1, e.mux_d2, e.mux_s1, e.mux_s2, e.mux_s3, e.mux_s4, e.mux_s5};
  const std::int32_t owns[kOperands] = {e.d1_hard, e.d2_hard, e.s1_hard, e.s2_hard, e.s3_hard, e.s5_hard, e.s5_hard};
  std::string* out[kOperands] = {&l.d1, &l.d2, &l.s[0], &l.s[1], &l.s[2], &l.s[3], &l.s[4]};
  for (int k = 0; k < kOperands; ++k) {
    const operands::PickTable& t = *operands::kCrackSelectors.table[k];
    // A negative code, or one of kCodes and above, takes the last entry of the table, which keeps
    // the index in range.
    const int code = codes[k] >= 0 && codes[k] < operands::kCodes ? codes[k] : operands::kCodes - 1;
    const Pick& p = t[static_cast<std::size_t>(code)];
    *out[k] = symbolic(p, shortens(static_cast<Operand>(k), code, p), owns[k], e);
  }
  switch (e.mux_cr_a) {
    case 0: l.cra = "RA/image[10:13]"; break;
    case 1: l.cra = "C" + std::to_string(e.cr_a_hard) + "/hardcoded"; break;
    case 2: l.cra = "RA/image[10:15]/4"; break;
    // The message does not stop the listing; the cra label just stays empty.
    default: std::fprintf(stderr, "[QUILLON] no valid mux_cr_a for iop %s\n", e.arch_name.c_str());
  }
  // Codes other than 1, 2 and 3 fall through to the plain field label without a message, unlike
  // mux_cr_a above.
  l.crb = e.mux_cr_b == 1 ? hard_label(e.cr_b_hard) : e.mux_cr_b == 2 ? "RD/image[5:8]"
          : e.mux_cr_b == 3 ? "RB/image[15:20]/4" : "RB/image[15:18]";
  l.crd = e.mux_cr_d == 1 ? hard_label(e.cr_d_hard) : e.mux_cr_d == 2 ? "RD/image[5:10]/4" : "RD/image[5:8]";
  return l;
}

struct Named {
  std::uint32_t bits;
  const char* name;
};

void print_unit_names(std::uint32_t iclass) {
  static constexpr Named kUnits[] = {{0x80000000, "LSU"}, {0x1000, "LSUonly"},    {0x100, "LUonly"},
                                     {0x100000, "LSUorLU"}, {0x200000, "LSUandLU"}, {0x10000000, "BRU"},
                                     {0x20000000, "FPU"}, {0x40000000, "FXU"}};
  static constexpr Named kVector[] = {{0x1000040, "VMX_COMPLEX"}, {0x1000400, "VMX_FLOAT"}, {0x1008000, "VMX_STORE"},
                                      {0x1000800, "VMX_PERMUTE"}, {0x1004000, "VMX_CRYPTO"}};
  for (const Named& u : kUnits)
    if (iclass & u.bits) std::printf("%s ", u.name);
  // The vector patterns share bit 0x1000000, so the whole pattern has to match: 0x1000400 prints
  // VMX_FLOAT alone, while a test for any common bit would print all five names.
  for (const Named& u : kVector)
    if ((iclass & u.bits) == u.bits) std::printf("%s ", u.name);
}

void print_type_names(std::uint32_t iclass, std::uint32_t flags) {
  if (iclass & 0x10) std::fputs("TYPE_FPSTAGEN ", stdout);
  static constexpr Named kTypes[] = {{0x20, "TYPE_STAGEN"},     {0x80, "TYPE_SCALAR"},      {0x2000, "TYPE_64_BIT"},
                                     {0x10000, "TYPE_CONTEXT"}, {0x20000, "TYPE_EXECUTE"},  {0x40000, "TYPE_RB_PREV"},
                                     {0x80000, "TYPE_COMPLETE"}, {0x2000000, "TYPE_DOUBLEP"}, {0x4000000, "TYPE_SINGLEP"},
                                     {0x8000000, "TYPE_128_BIT"}};
  // Flags need a table of their own because the two words reuse bit values: 0x2000000 is
  // TYPE_DOUBLEP in iclass but INSTR_NOP in flags.
  static constexpr Named kFlags[] = {{0x100, "INSTR_BRANCH"},        {0x1000000, "INSTR_NOSLOT"},
                                     {0x2000000, "INSTR_NOP"},       {0x4000000, "INSTR_GROUP_START"},
                                     {0x8000000, "INSTR_GROUP_END"}};
  for (const Named& t : kTypes)
    if (iclass & t.bits) std::fputs(t.name, stdout);
  for (const Named& f : kFlags)
    if (flags & f.bits) std::fputs(f.name, stdout);
}

void print_expansion(const DecodeEntry& e, int opcode, int ext_opcode, std::uint32_t image) {
  auto rec = std::make_unique<instr_struct_type>();
  *rec = instr_struct_type{};
  rec->daddr = 0x10000;
  // Sets bits 11 to 20, counted from the low end, so the RA and RB fields both read 31. RA then
  // passes the non-zero test for address sources, and the immediate string forms see a count of 31
  // bytes.
  rec->iword = image | 0x1ff800;
  rec->op_code = opcode;
  rec->ext_op = ext_opcode;
  // The indexed string forms take their length from dlen, so 8 bytes make two units of 4 or one
  // unit of 8.
  rec->dlen = 8;
  // Points into the entry rather than at a copy, so the entry has to outlive the record.
  // millicode() finds the ucode group by this name.
  rec->mnemonic = e.iop_name.c_str();
  for (int t = 0; t <= 1; ++t) {
    std::printf("\n--- UCODE EXPANSION TAGS %d ---\n", t);
    instr_struct_type* list = millicode(rec.get(), t);
    int n = 0;
    for (const instr_struct_type* i = list; i; i = i->next) {
      std::printf("--------- NAME: %s\n", i->mnemonic);
      std::printf("IOP   : %2d \nACCESS: %d \nADDR  : %08x%08x \nBYTES : %d\nMULTI : %d\n", ++n, i->access,
                  static_cast<unsigned>(i->daddr >> 32), static_cast<unsigned>(i->daddr), i->dlen, i->multi);
      std::fputs("UNIT  : ", stdout);
      print_unit_names(i->iclass);
      std::fputs("\nREADS : ", stdout);
      for (int k = 0; k < i->num_sources; ++k) std::printf("%3d ", i->sources[k]);
      std::fputs("\nWRITES: ", stdout);
      for (int k = 0; k < i->num_dests; ++k) std::printf("%3d ", i->dests[k]);
      std::fputs("\nFLAGS : ", stdout);
      print_type_names(i->iclass, i->flags);
      std::fputs("\n", stdout);
    }
    // A null list means that no ucode group was found or no iop was kept; then only the heading
    // has been printed.
    if (list) add_to_free_list(list);
  }
  std::fputs(kDashes, stdout);
}

void print_lines(const DecodeEntry& e, const Labels& l) {
  const std::uint32_t u = e.reg_use;
  const bool vec = e.flags & form::kVectorUnit;
  std::printf("Uses units:%s\n", e.unit.c_str());
  std::printf("Multi: %d\n", e.multi);
  std::fputs("Reads regs: -", stdout);
  // S1 is handled apart from S2 to S5 because kRaZeroIsZero can name it as well, with the remark
  // that it counts only when not 0. The vector flag decides whether that remark goes with GPR or
  // VMX.
  if (u & use::kGprS1) std::printf(" GPR_S1:%s -", l.s[0].c_str());
  if ((e.flags & form::kRaZeroIsZero) && !vec) std::printf(" GPR_S1:%s (if != 0) -", l.s[0].c_str());
  // The shift relies on the use bits of S1 to S5 being adjacent and ascending, as do the FPR and
  // VMX loops below.
  for (int k = 1; k < 5; ++k)
    if (u & (use::kGprS1 << k)) std::printf(" GPR_S%d:%s -", k + 1, l.s[k].c_str());
  for (int k = 0; k < 5; ++k)
    if (u & (use::kFprS1 << k)) std::printf(" FPR_S%d:%s -", k + 1, l.s[k].c_str());
  if (u & use::kVmxS1) std::printf(" VMX_S1:%s -", l.s[0].c_str());
  if ((e.flags & form::kRaZeroIsZero) && vec) std::printf(" VMX_S1:%s (if != 0) -", l.s[0].c_str());
  for (int k = 1; k < 5; ++k)
    if (u & (use::kVmxS1 << k)) std::printf(" VMX_S%d:%s -", k + 1, l.s[k].c_str());
  if (u & use::kCrA) std::printf(" CR_S1:%s -", l.cra.c_str());
  if (u & use::kCrB) std::printf(" CR_S2:%s -", l.crb.c_str());
  if (u & use::kLrR) std::fputs(" LINK -", stdout);
  if (u & use::kCtrR) std::fputs(" CNT -", stdout);
  if (u & use::kXerR) std::printf(" XER:%d/hardcoded -", e.xer_s_hard);
  if (u & use::kFpscrR) std::fputs(" FPSCR -", stdout);
  if (e.flags & form::kChecksScoreB) std::fputs(vec ? " VSCR -" : " SPR -", stdout);
  if (e.arch_name == "mfvscr") std::fputs(" VSCR -", stdout);
  std::fputs("\nWrite regs: -", stdout);
  if (u & use::kGprD1) std::printf(" GPR_D1:%s -", l.d1.c_str());
  if (u & use::kGprD2) std::printf(" GPR_D2:%s -", l.d2.c_str());
  if (u & use::kFprD1) std::printf(" FPR_D1:%s -", l.d1.c_str());
  if (u & use::kFprD2) std::printf(" FPR_D2:%s -", l.d2.c_str());
  if (u & use::kCrD) std::printf(" CR:%s -", l.crd.c_str());
  if (u & use::kVmxD1) std::printf(" VMX_D1:%s -", l.d1.c_str());
  if (u & use::kVmxD2) std::printf(" VMX_D2:%s -", l.d2.c_str());
  if (u & use::kLrW) std::fputs(" LINK -", stdout);
  if (u & use::kCtrW) std::fputs(" CNT -", stdout);
  if (u & use::kXerW) std::printf(" XER:%d/hardcoded -", e.xer_d_hard);
  if (u & use::kFpscrW) std::fputs(" FPSCR -", stdout);
  // Both flags are needed: an entry with kSetsScoreB but without kSerialized shows no VSCR or SPR
  // write here.
  if ((e.flags & form::kSetsScoreB) && (e.flags & form::kSerialized)) std::fputs(vec ? " VSCR -" : " SPR -", stdout);
  std::fputs("\nFlags are: -", stdout);
  static constexpr Named kForm[] = {
      {0x10, "SPLIT"},           {0x20, "UCODE"},          {0x40, "TAGS_ACTIVE"},        {0x80, "TAGS_NOT_ACTIVE"},
      {0x2, "INSTR_GROUP_START"}, {0x4, "INSTR_GROUP_END"}, {0x8, "INSTR_BRANCH"},        {0x1000000, "LOAD"},
      {0x100000, "STAGEN"},      {0x2000, "VMX_SIMPLE"},   {0x8000, "CHECKS_SCORE_B"},   {0x10000, "SETS_SCORE_B"},
      {0x4000, "COMPLEX"},       {0x20000, "SERIALIZED"},  {0x1, "RECORD_FORM"},         {0x400, "RT!=RB"},
      {0x200, "RT=RB"},          {0x4000000, "if_RA=0_then_RA_is_0"}, {0x80000, "NO_SLOT"}, {0x8000000, "FP_STAGEN"},
      {0x800000, "RB_PREV"}};
  static constexpr Named kTypes[] = {{0x4, "SINGLEP"}, {0x8, "DOUBLEP"}, {0x1, "VECTOR"}, {0x2, "SCALAR"},
                                     {0x10, "64BIT"},  {0x20, "128BIT"}, {0x40, "3SRC"},  {0x80, "NOafterBR"}};
  for (const Named& f : kForm)
    if (e.flags & f.bits) std::printf(" %s -", f.name);
  for (const Named& t : kTypes)
    if (e.type_flags & t.bits) std::printf(" %s -", t.name);
  if (e.second) std::fputs(" 2ND -", stdout);
  const std::string& a = e.arch_name;
  if (a == "sync" || a == "isync" || a == "eieio" || a == "lwsync" || a == "hwsync" || a == "syncpte" || a == "tlbsync")
    std::fputs(" TYPE_CONTEXT -", stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

// The next entry of the group after `e` that fits the image.
const DecodeEntry* next_in_group(const DecodeEntry* e, std::uint32_t image) {
  // A fit alone is not enough: entries with a different mask are passed over even if the image
  // matches them.
  for (const DecodeEntry* x = e->next; x; x = x->next)
    if (x->mask == e->mask && (image & x->mask) == x->match) return x;
  return nullptr;
}

bool ends_with_m(const std::string& name) { return name.size() >= 2 && name.compare(name.size() - 2, 2, "_m") == 0; }

}  // namespace

void print_entry(const DecodeEntry* e, int opcode, int ext_opcode, int mode, std::uint32_t image) {
  while (e) {
    // The entry is left out of the listing, but the walk continues from it, so its mask decides
    // which entry comes next.
    if (ends_with_m(e->iop_name)) {
      e = next_in_group(e, image);
      continue;
    }
    std::fputs(kDashes, stdout);
    std::printf("Printing entry for opcode= %d extended= %d -> %s and %s\n", opcode, ext_opcode, e->arch_name.c_str(),
                e->iop_name.c_str());
    // A microcoded entry ends the walk; entries after it in the group are not listed.
    if (e->flags & form::kUcode) {
      print_expansion(*e, opcode, ext_opcode, image);
      return;
    }
    print_lines(*e, labels_of(*e, mode, image));
    e = next_in_group(e, image);
  }
}

void search_and_print(int opcode, int ext_opcode) {
  const DecodeSlot* slot = decode_slot(opcode, ext_opcode);
  if (slot && (slot->slot_flags & slot_flag::kHoldsEntries)) {
    // With image 0, later entries are listed only if their match is 0 and their mask equals that
    // of the entry before. The first entry is printed without such a test.
    print_entry(slot->first, opcode, ext_opcode, 0, 0);
    return;
  }
  std::printf("%d/%d was not found.\n", opcode, ext_opcode);
  std::fflush(stdout);
}

void image_search_and_print(int opcode, int ext_opcode, std::uint32_t image, int mode) {
  // Looks up 371 as 339. The two differ by 32 and the extended opcode starts one bit above the low
  // end of the word, so clearing 0x40 (32 << 1) makes the image carry 339 too and the mask tests
  // agree with the new number.
  if (opcode == 31 && ext_opcode == 371) {
    ext_opcode = 339;
    image &= ~0x40u;
  }
  const DecodeEntry* e = locate_op(opcode, ext_opcode, image);
  if (e)
    print_entry(e, opcode, ext_opcode, mode, image);
  else
    std::printf("%d %d 0x%08x was not found.\n", opcode, ext_opcode, image);
}

void mnemonic_search_and_print(const char* name) {
  DecodeTable* tables = decode_tables();
  // The first table with a hit ends the search. Passing the entry's own match as the image keeps
  // the later entries that share both its mask and its match.
  for (int t = 0; t < kDecodeTables; ++t)
    if (const DecodeEntry* e = search_for(name, tables[t].slot, tables[t].slots)) {
      print_entry(e, e->opcode, e->ext_opcode, 0, e->match);
      return;
    }
  std::fprintf(stderr, "%s was not found.\n", name);
}

// Dumps the entry chains of primary opcode 30 and then ends the whole process. A slot without
// entries shows just its heading.
void print_iop_tree() {
  const DecodeTable* t = table_of_primary(30);
  for (int i = 0; i < t->slots; ++i) {
    std::printf("Extended op %d's tree\n", i);
    for (const DecodeEntry* e = t->slot[i].first; e; e = e->next)
      std::printf("Op %s, %s  op_code %d ext %d seq %d mask %8x match %8x\n", e->arch_name.c_str(),
                  e->iop_name.c_str(), e->opcode, e->ext_opcode, e->seq, e->mask, e->match);
  }
  std::fflush(stdout);
  std::exit(0);
}
