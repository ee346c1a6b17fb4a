/*
 * Prints one instruction record as a group of labelled text lines for tracing it through the
 * model. The first call settles the destination for the whole run, either standard error or a
 * gzip-compressed file, and later calls reuse it through the shared stream object. Each line is
 * built up in a text buffer and then sent out in one piece, which also empties the buffer for the
 * next line. A failure to open the compressed file ends the program.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "support/compress/compressed_output.hpp"
#include "support/dumps/dumps.hpp"
#include "support/dumps/text_buffer.hpp"
#include "support/rewrite/inline_text.hpp"

namespace {

// Where the instruction dump goes when it is not standard error.
constexpr const char kDumpDirectory[] = "./";
constexpr int kDescriptionLimit = 90;  // a longer description is cut to its first 89 characters
// Ample room: the directory, at most 90 characters of description and the suffix come to about a
// hundred.
constexpr int kNameSize = 512;
// A register field above this value counts as unused, and its label is left out of the dump.
constexpr std::int64_t kLastRegisterShown = 999999998;

// chosen is separate from file because a null file is a valid choice, standard error, and must not
// cause the choice to be made again.
struct DumpStream {
  bool chosen = false;
  compress::CompressedOutput* file = nullptr;  // null: standard error
};
DumpStream stream;

// Sets chosen before the early return, so the parameter is read once and a later change to it has
// no effect.
void choose_stream() {
  stream.chosen = true;
  if (kernel::run_parameters.use_stderr_insts != 0) return;
  // A missing description is treated as empty, which gives the file name "./.instr.gz".
  const char* description = driver::workload_description != nullptr ? driver::workload_description : "";
  // Looking one character past the limit is enough to tell a description of exactly 90, kept
  // whole, from a longer one, cut to 89. The int type is what the %.*s precision needs.
  const int length = static_cast<int>(strnlen(description, kDescriptionLimit + 1));
  const int kept = length > kDescriptionLimit ? kDescriptionLimit - 1 : length;
  char name[kNameSize];
  std::snprintf(name, sizeof name, "%s%.*s.instr.gz", kDumpDirectory, kept, description);
  const char* const argv[] = {"gzip", "-c", nullptr};
  stream.file = compress::open_compressed_output(argv, name);
  if (stream.file == nullptr) {
    std::fprintf(stderr, "Error opening %s\n", name);
    std::exit(1);
  }
  std::fprintf(stderr, "[ppc_read_qx] Opened gzip -c > %s, collecting instr trace\n", name);
}

// One dump line, written whole to the dump stream.
struct Line : dumps::TextBuffer {
  // The file gets a byte count, while standard error gets the terminated string. The clear at the
  // end lets print_instr use one Line throughout; without it each line would repeat those before
  // it.
  void emit() {
    if (stream.file != nullptr)
      compress::write_bytes(stream.file, s, static_cast<std::size_t>(n));
    else
      std::fputs(s, stderr);
    clear();
  }
};

// These two casts make the 64-bit fields match %d and %16lx, since variadic arguments are not
// converted to fit the format. A value too large for an int is not shown in full by i.
int i(std::int64_t v) { return static_cast<int>(v); }
unsigned long x(std::int64_t v) { return static_cast<unsigned long>(v); }

}  // namespace

// The record must not be null, as it is dereferenced at once and only read.
int print_instr(const model::Inst_tag* record) {
  if (!stream.chosen) choose_stream();
  const model::Inst_tag& r = *record;
  // The name can be null, so it is replaced by the text NULL before it reaches %s.
  const char* name = rewrite::name_text(r);
  const int t = i(r.trace);
  Line line;
  line.add(" inst: id %d arch_id %d name %s name %s image %16lx opcodes %d %d trace %d \n", i(r.id), i(r.arch_id),
           name != nullptr ? name : "NULL", rewrite::inline_text(r).c_str(), x(r.image), i(r.opcode), i(r.opcode_ext),
           t);
  line.emit();
  line.add("  iaddr: iaddr %16lx iaddr_b %16lx iaddr_c %16lx iaddr_d %16lx raddr_a %16lx raddr_b %16lx trace %d \n",
           x(r.iaddr), x(r.iaddr_b), x(r.iaddr_c), x(r.iaddr_d), x(r.raddr_a), x(r.raddr_b), t);
  line.emit();
  // A br_type of zero means no branch, and both br lines are left out.
  if (r.br_type != 0) {
    line.add("     br: br_type %d actually_taken %d target_addr %16lx branch_and_link %d part_id %d inst_flags %16lx "
             "trace %d \n",
             i(r.br_type), i(r.actually_taken), x(r.target_addr), i(r.branch_and_link), i(r.part_id),
             x(r.inst_flags), t);
    line.emit();
    // BH is the two-bit branch hint in bits 11 and 12 of the instruction image, so it prints as 0
    // to 3: an image with only 0x1000 set there gives 2.
    line.add("     br: priori %d priori_taken %d BH %d update_cnt_cache %d\n", i(r.priori), i(r.priori_taken),
             i((r.image & 0x1800) >> 11), i(r.update_cnt_cache));
    line.emit();
  }
  // The register line is gathered piece by piece and emitted once after the writes, so unused
  // registers leave no empty lines.
  line.add("   regs read:");
  const struct {
    const char* label;
    std::int64_t reg, v, d0, d1;
  } reads[] = {{"A", r.reg_read_A, r.reg_read_A_v, r.reg_read_A_d0, r.reg_read_A_d1},
               {"B", r.reg_read_B, r.reg_read_B_v, r.reg_read_B_d0, r.reg_read_B_d1},
               {"C", r.reg_read_C, r.reg_read_C_v, r.reg_read_C_d0, r.reg_read_C_d1}};
  // A, B and C are shown with their v, d0 and d1 fields; D and E below have only a number.
  for (const auto& read : reads)
    if (read.reg <= kLastRegisterShown)
      line.add(" %s %d v %d d0 %d d1 %d ", read.label, i(read.reg), i(read.v), i(read.d0), i(read.d1));
  if (r.reg_read_D <= kLastRegisterShown) line.add(" D %d", i(r.reg_read_D));
  if (r.reg_read_E <= kLastRegisterShown) line.add(" E %d", i(r.reg_read_E));
  line.add("   regs write:");
  if (r.reg_write_A <= kLastRegisterShown) line.add(" A %d", i(r.reg_write_A));
  if (r.reg_write_B <= kLastRegisterShown) line.add(" B %d", i(r.reg_write_B));
  if (r.reg_write_C <= kLastRegisterShown) line.add(" C %d", i(r.reg_write_C));
  line.add(" trace %d\n", t);
  line.emit();
  line.add("   lsu: access %d addr %16lx addr_end %16lx addr_b %16lx store_agen_for_stwcx %d really_a_storagen %d "
           "trace %d \n",
           i(r.access), x(r.addr), x(r.addr_end), x(r.addr_b), i(r.store_agen_for_stwcx), i(r.really_a_storagen), t);
  line.emit();
  line.add("   lsu: xaddr_a %16lx xaddr_b %16lx xaddr_c %16lx xaddr_d %16lx val1 %16lx val2 %16lx trace %d \n",
           x(r.xaddr_a), x(r.xaddr_b), x(r.xaddr_c), x(r.xaddr_d), x(r.val1), x(r.val2), t);
  line.emit();
  line.add("   lsu: dcbt %d dcbz %d dst %d cracked_to_1 %d multi %2d trace %d \n", i(r.dcbt), i(r.dcbz), i(r.dst),
           i(r.cracked_to_1), i(r.multi), t);
  line.emit();
  line.add(" other: serialize %d lwarx %d spr_usage %d slot_0_op %d noop %d single_member_grup %d trace %d \n",
           i(r.serialize), i(r.lwarx), i(r.spr_usage), i(r.slot_0_op), i(r.noop), i(r.single_member_grup), t);
  line.emit();
  line.add("  type: etype %16lx flags %16lx complex %d expand_type %d expand_seq %d expand_max %d bcp8 %d trace %d \n",
           x(r.etype), x(r.flags), i(r.complex), i(r.expand_type), i(r.expand_seq), i(r.expand_max), i(r.bcp8), t);
  line.emit();
  // The last line puts the trace number first, so it starts differently from the others.
  line.add(" trace %d csi %d\n", t, i(r.csi));
  line.emit();
  return 1;
}
