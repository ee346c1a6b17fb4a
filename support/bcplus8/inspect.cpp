// The default variant of the bc+8 conversion. A taken branch gets the skipped
// instruction built from the side file's image; a not-taken one leaves a
// pending successor state that rewrites the next record.
#include "decode/adapter/decode.hpp"
#include "decode/adapter/histogram.hpp"
#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "support/bcplus8/conversion.hpp"
#include "support/bcplus8/side_file.hpp"
#include "support/bcplus8/stop.hpp"
#include "support/rewrite/rewrite.hpp"

namespace bcplus8 {
namespace {

// Codes the trace feed acts on.
enum Code : int {
  kNothing = 0,
  kNotInTable = -1,
  kTakenMove = 1,
  kTakenPair = 2,
  kSuccessorRewritten = 4,
  kPending = 10,
  kPendingWithComputing = 11,
};

// The computing record has three source fields, reg_read_A to reg_read_C, and the copy loop in
// computing_record has no bound check of its own.
inline constexpr int kMaxComputingSources = 3;

void clear_pending(model::trace_read& reader) {
  reader.copy_regs_forward[0].count = 0;
  reader.copy_regs_forward[1].count = 0;
  reader.copy_regs_forward_type = 0;
}

// This state stays in the reader from one call to the next. The type has to be non-zero, because
// inspect_bc_plus8 looks only at the type to see whether something is pending.
void set_pending(model::trace_read& reader, std::int64_t condition, std::int64_t second, int type) {
  reader.copy_regs_forward[0].count = condition;
  reader.copy_regs_forward[1].count = second;
  reader.copy_regs_forward_type = type;
}

// The record is the skipped instruction of a not-taken conversion.
int rewrite_successor(model::trace_read& reader, model::Inst_tag& r) {
  const std::int64_t type = reader.copy_regs_forward_type;
  const std::int64_t condition = reader.copy_regs_forward[0].count;
  const std::int64_t second = reader.copy_regs_forward[1].count;
  if (type > kStoreDouble) stop(" id not a successor of bcp8 id %d \n", static_cast<int>(r.id));
  if (type == kMove) {
    r.reg_read_B = condition;
    r.reg_read_C = second;
  } else if (type == kUnit4) {
    // The computing record already does the operation and writes register 33, so this record no
    // longer needs its own sources. It becomes the second of the pair and reads its destination's
    // old value, the condition and register 33.
    r.reg_read_A = r.reg_write_A;
    r.reg_read_B = condition;
    r.reg_read_C = second;
    r.expand_type = r.expand_seq = r.expand_max = 2;
  } else if (type >= kStoreWord) {
    r.reg_read_B = condition;
  }
  r.bcp8 = type;
  // Without this the record after the successor would be rewritten as well.
  clear_pending(reader);
  return kSuccessorRewritten;
}

struct Classified {
  int type = kNotConvertible;
  instr_struct_type decoded{};
};

Classified classify(const model::Inst_tag& branch, std::uint32_t image) {
  Classified c;
  const int primary = static_cast<int>(image >> 26);
  const int extended = get_extended(image);
  // This is ori with a zero immediate, a plain register copy. It returns before the decode, so
  // decoded stays zeroed and convert takes the registers from the image.
  if (primary == 24 && (image & 0xFFFF) == 0) {
    c.type = kMove;
    return c;
  }
  decode_image(image, &c.decoded, static_cast<int>(kernel::run_parameters.trace_flags));
  const instr_struct_type& d = c.decoded;
  const bool single = (d.flags & (rec_flag::kCracked | rec_flag::kMicrocoded)) == 0;
  // Only a single-record operation with one destination qualifies, because the computing record
  // redirects exactly one result to register 33.
  if (single && (d.iclass >> 28) == 4 && d.num_dests == 1 && d.dests[0] < 100) {
    histogram_count_this(primary, extended, image, "what", 10000, 10000, static_cast<int>(branch.trace),
                         static_cast<int>(branch.expand_type));
    if (d.num_sources > kMaxComputingSources)
      stop(" id %d image %8x too many sources %d \n", static_cast<int>(branch.id), image, d.num_sources);
    c.type = kUnit4;
  } else if (primary == 36) {
    c.type = kStoreWord;
  } else if (primary == 38) {
    c.type = kStoreByte;
  } else if (primary == 44) {
    c.type = kStoreHalf;
  } else if (primary == 62 && extended == 0) {
    // Primary opcode 62 covers more than one store form, so the extended opcode has to be 0 too.
    c.type = kStoreDouble;
  }
  return c;
}

// The computing record of a class-4 operation: it writes register 33.
model::Inst_tag computing_record(const model::Inst_tag& branch, std::uint32_t image, const instr_struct_type& d) {
  // Fields not set below keep the template's values. The address is that of the word after the
  // branch, while thread and page data come from the branch itself.
  model::Inst_tag c = driver::blank_wrong_path;
  c.id = branch.id + 1;
  c.iaddr = branch.iaddr + 4;
  c.iaddr_b = branch.iaddr_b;
  c.iaddr_c = branch.iaddr_c;
  c.iaddr_d = branch.iaddr_d;
  c.raddr_a = branch.raddr_a;
  c.raddr_b = branch.raddr_b;
  c.iipage_size = branch.iipage_size;
  c.etype = d.iclass;
  c.image = image;
  c.opcode = image >> 26;
  c.opcode_ext = get_extended(image);
  std::int64_t* sources[] = {&c.reg_read_A, &c.reg_read_B, &c.reg_read_C};
  for (int i = 0; i < d.num_sources; ++i) *sources[i] = d.sources[i];
  c.reg_write_A = kTemporaryRegister;
  c.arch_id = branch.arch_id;
  c.part_id = branch.part_id;
  c.lpar_id = branch.lpar_id;
  c.trace = branch.trace;
  c.trace_grup = branch.trace_grup;
  c.trace_grup_ifu = branch.trace_grup_ifu;
  c.trace_grup_vsx = branch.trace_grup_vsx;
  // Added for a taken branch only; for a not-taken one convert moves arch_id on by one instead.
  if (branch.actually_taken == 1) c.issue_flag += rewrite::kInternalIssueFlag;
  c.bcp8 = kUnit4;
  c.expand_type = 2;
  c.expand_seq = 1;
  c.expand_max = 2;
  return c;
}

int convert(model::trace_read& reader, model::Inst_tag& branch, std::uint32_t image, const Classified& c) {
  // The direction and the condition register are read before mark_converted changes the record.
  const bool taken = branch.actually_taken != 0;
  const std::int64_t condition = branch.reg_read_A;
  mark_converted(branch, c.type);
  count_type(0, c.type, branch);
  if (c.type == kMove) {
    // Image 0x60830000 (ori r3,r4,0) gives ra = 3, the destination, and rs = 4, the source. The
    // old value of ra is read too, since the copy may not take effect.
    const std::int64_t ra = (image >> 16) & 31, rs = (image >> 21) & 31;
    if (!taken) {
      set_pending(reader, condition, ra, kMove);
      return kPending;
    }
    model::Inst_tag& move = rewrite::ring_at(reader, branch.id + 1);
    add_inst_after(&branch, &move, 0, 1);
    move.image = image;
    move.opcode = image >> 26;
    move.opcode_ext = get_extended(image);
    move.reg_read_A = rs;
    move.reg_read_B = condition;
    move.reg_read_C = ra;
    move.reg_write_A = ra;
    move.bcp8 = kMove;
    return kTakenMove;
  }
  if (c.type == kUnit4) {
    // The computing record is needed in both directions. After a not-taken branch the program's
    // own next record becomes the select; after a taken one the trace has no such record, so the
    // select is built here at id + 2.
    model::Inst_tag& computing = rewrite::ring_at(reader, branch.id + 1);
    computing = computing_record(branch, image, c.decoded);
    if (!taken) {
      computing.arch_id = branch.arch_id + 1;
      set_pending(reader, condition, kTemporaryRegister, kUnit4);
      return kPendingWithComputing;
    }
    model::Inst_tag& select = rewrite::ring_at(reader, branch.id + 2);
    add_inst_after(&branch, &select, 0, 1);
    select.id = branch.id + 2;
    select.expand_type = select.expand_seq = select.expand_max = 2;
    select.image = image;
    select.opcode = image >> 26;
    select.opcode_ext = get_extended(image);
    select.reg_read_A = c.decoded.dests[0];
    select.reg_read_B = condition;
    select.reg_read_C = kTemporaryRegister;
    select.reg_write_A = c.decoded.dests[0];
    select.bcp8 = kUnit4;
    return kTakenPair;
  }
  if (!taken) {
    // The second register keeps its old content, since rewrite_successor uses only the condition
    // for stores.
    set_pending(reader, condition, reader.copy_regs_forward[1].count, c.type);
    return kPending;
  }
  add_store_after(&reader, &branch, image, c.type, 0, 1);
  return kTakenPair;
}

}  // namespace
}  // namespace bcplus8

using namespace bcplus8;

int inspect_bc_plus8(model::trace_read* reader, model::Inst_tag* record) {
  const kernel::RunParameters& p = kernel::run_parameters;
  SideFile& s = side_file();
  if (s.unread) {
    s.unread = false;
    read_side_file();
  }
  model::Inst_tag& r = *record;
  // A pending state claims the record before any test or counter, so a successor is not itself
  // inspected as a branch.
  if (reader->copy_regs_forward_type != 0) return rewrite_successor(*reader, r);
  ++counter(0, 0, 0);
  // The mask drops the link bit and keeps the displacement and the absolute bit: 0x41820008, a beq
  // to +8, gives 8 and passes.
  if (r.br_type != 3 || (r.image & 0xfffe) != 8) return kNothing;
  if (r.target_addr != r.iaddr + 8) {
    say(" bc+8 image %8x id %d arch id %d target %8x iaddr %8x \n", static_cast<unsigned>(r.image),
        static_cast<int>(r.id), static_cast<int>(r.arch_id), static_cast<unsigned>(r.target_addr),
        static_cast<unsigned>(r.iaddr));
    return kNothing;
  }
  std::uint32_t found = 0;
  switch (p.bc_plus8_file_ver) {
    case 0: found = find_bcp8_next(&r); break;
    case 1: found = find_bcp8_next_a2(&r); break;
    default: stop(" file bc_plus8_file_ver ? %d \n", p.bc_plus8_file_ver);
  }
  const auto image_word = static_cast<std::int32_t>(found);
  // The lookup results 0 and 1 stand for no image and are counted apart, under 2 and 3.
  if (image_word == 1 || image_word == 0) {
    ++counter(0, 0, image_word == 1 ? 3 : 2);
    return kNotInTable;
  }
  ++counter(0, 0, 1);
  // Numbers up to 999 count as registers. The conversion carries over only reg_read_A, so a branch
  // with a second source or a destination is left alone.
  if (r.reg_read_B <= kLastRegister || r.reg_write_A <= kLastRegister) return kNothing;
  const bool block_end = at_block_end(r);
  if (p.bc_plus8_at_sect_end == 0 && block_end) {
    ++counter(0, 0, 4);
    return kNothing;
  }
  const Classified c = classify(r, found);
  const std::int32_t bit = type_bit(c.type);
  // At a block end a type named in bcp8_convert_by_bht also needs its bit in bc_plus8_at_sect_end.
  // For a move (bit 1), masks of 1 and 4 leave the branch unconverted.
  if (block_end && (p.bcp8_convert_by_bht & bit) != 0 && (p.bc_plus8_at_sect_end & bit) == 0) {
    ++counter(0, 0, 4);
    return kNothing;
  }
  // A bc_plus8 of 3 converts moves and class-4 operations but no stores. Types without a bit give
  // 0 and are only counted.
  if ((p.bc_plus8 & bit) != 0) return convert(*reader, r, found, c);
  count_type(0, c.type, r);
  // A positive bc_plus8_nt gives a value above 10, for example 2 gives 12, so it stays distinct
  // from the 10 of a converted branch.
  r.bcp8 = p.bc_plus8_nt > 0 ? p.bc_plus8_nt + 10 : 0;
  return kNothing;
}
