// The Cosk-generation variant: bc+8 and bc+12 branches, images classified when
// the side file is read, one predicated record per skipped operation, and a
// check that a successor in the trace really is the skipped instruction.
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

inline constexpr int kBcp8 = 0;   // kind: one skipped instruction
inline constexpr int kBcp12 = 1;  // kind: two skipped instructions
inline constexpr int kRefusedType = 10;  // counter row of refusals for bc type 0
inline constexpr std::uint32_t kLegalityFlag = 0x100;

int id_of(const model::Inst_tag& r) { return static_cast<int>(r.id); }

void apply_successor(model::trace_read& reader, model::Inst_tag& r, int type, int num_sources) {
  const std::int64_t f = reader.copy_regs_forward[0].count;
  const std::int64_t w = r.reg_write_A;
  if (type == kMove) {
    r.reg_read_B = f;
    r.reg_read_C = w;
    r.bcp8 = kMove;
    return;
  }
  if (type == kUnit4 || type == kUnit8) {
    std::int64_t* slots[][2] = {{&r.reg_read_A, &r.reg_read_B}, {&r.reg_read_B, &r.reg_read_C},
                                {&r.reg_read_C, &r.reg_read_D}};
    if (num_sources < 0 || num_sources > 2) stop(" id not a successor of bcp8 id %d \n", id_of(r));
    *slots[num_sources][0] = f;
    *slots[num_sources][1] = w;
    r.bcp8 = type;
    return;
  }
  if (type >= kStoreWord && type <= kStoreDouble) {
    if (r.expand_seq == 1) {
      r.reg_read_B = f;
      r.bcp8 = type;
    } else if (r.expand_seq != 2) {
      stop(" bc_type %d id %d seq %d \n", type, id_of(r), static_cast<int>(r.expand_seq));
    }
    return;
  }
  stop(" id not a successor of bcp8 id %d \n", id_of(r));
}

bool last_member(const model::Inst_tag& r) { return r.expand_seq == r.expand_max; }

// The pending successor: checks the record against the table entry and
// rewrites it by the type to apply. Always 0.
int check_successor(model::trace_read& reader, model::Inst_tag& r, int num_sources) {
  const SideFile& s = side_file();
  const auto pending = static_cast<int>(reader.copy_regs_forward_type);
  const auto index = static_cast<std::size_t>(reader.index_forward);
  const auto image = static_cast<std::uint32_t>(r.image);
  int type = pending;
  if (reader.bcpn_forward == 1) {
    const Bcp8Entry& e = s.bcp8.at(index);
    if (image != e.image) {
      say("8 disc id %d forward_type %d index %d inst %8x image %8x \n", id_of(r), pending, static_cast<int>(index),
          image, e.image);
      reader.copy_regs_forward_type = 0;
      return 0;
    }
    if (e.bc_type != pending) {
      say("8 disc id %d forward_type %d index %d type %d \n", id_of(r), pending, static_cast<int>(index), e.bc_type);
      reader.copy_regs_forward_type = 0;
      return 0;
    }
    if (last_member(r)) reader.copy_regs_forward_type = 0;
  } else {
    const Bcp12Entry& e = s.bcp12.at(index);
    const bool second = reader.sub_index_forward != 0;
    const std::uint32_t expected = second ? e.image2 : e.image1;
    if (image != expected) {
      say("12 disc id %d forward_type %d index %d inst %8x image %8x \n", id_of(r), pending,
          static_cast<int>(index), image, expected);
      reader.copy_regs_forward_type = 0;
      return 0;
    }
    type = second ? e.bc_type2 : e.bc_type1;
    if (last_member(r)) {
      if (second)
        reader.copy_regs_forward_type = 0;
      else
        reader.sub_index_forward = 1;
    }
  }
  apply_successor(reader, r, type, num_sources);
  return 0;
}

void count_image(const model::Inst_tag& branch, std::uint32_t image, int code) {
  histogram_count_this(static_cast<int>(image >> 26), get_extended(image), image, "what", code, 10000,
                       static_cast<int>(branch.trace), static_cast<int>(branch.expand_type));
}

// The skipped images and bc types of the entry found for the branch.
struct Skipped {
  int count = 0;
  std::uint32_t images[2] = {};
  int types[2] = {};
};

Skipped skipped_of(int kind, int index) {
  const SideFile& s = side_file();
  if (kind == kBcp8) {
    const Bcp8Entry& e = s.bcp8[static_cast<std::size_t>(index)];
    return {1, {e.image, 0}, {e.bc_type, 0}};
  }
  const Bcp12Entry& e = s.bcp12[static_cast<std::size_t>(index)];
  return {2, {e.image1, e.image2}, {e.bc_type1, e.bc_type2}};
}

}  // namespace

int check_legal_inst(std::uint32_t image) {
  const std::int32_t mask = kernel::run_parameters.bc_plus8;
  const std::uint32_t primary = image >> 26;
  const int extended = get_extended(image);
  if (primary == 24 && (image & 0xFFFF) == 0) return (mask & 1) != 0 ? kMove : 0;
  if (primary == 36) return (mask & 4) != 0 ? kStoreWord : 0;
  if (primary == 38) return (mask & 4) != 0 ? kStoreByte : 0;
  if (primary == 44) return (mask & 4) != 0 ? kStoreHalf : 0;
  if (primary == 62 && extended == 0) return (mask & 4) != 0 ? kStoreDouble : 0;
  instr_struct_type d{};
  decode_image(image, &d, static_cast<int>(kernel::run_parameters.trace_flags | kLegalityFlag));
  if ((d.flags & (rec_flag::kCracked | rec_flag::kMicrocoded)) != 0 || d.num_sources > 2 || d.num_dests != 1 ||
      d.dests[0] >= 100)
    return 0;
  const std::uint32_t unit = d.iclass >> 28;
  if (unit == 4) return (mask & 2) != 0 ? kUnit4 : 0;
  if (unit == 8) return (mask & 8) != 0 ? kUnit8 : 0;
  return 0;
}

}  // namespace bcplus8

using namespace bcplus8;

int convert_move(model::trace_read* reader, model::Inst_tag* branch, std::uint32_t image, int type, int a, int b) {
  mark_converted(*branch, type);
  if (branch->actually_taken == 0) return 0;
  const std::int64_t ra = (image >> 16) & 31, rs = (image >> 21) & 31;
  model::Inst_tag& move = rewrite::ring_at(*reader, branch->id + a + 1);
  add_inst_after(branch, &move, a, b);
  move.image = image;
  move.opcode = image >> 26;
  move.opcode_ext = get_extended(image);
  move.reg_read_A = rs;
  move.reg_read_B = branch->reg_read_A;
  move.reg_read_C = ra;
  move.reg_write_A = ra;
  move.bcp8 = kMove;
  return 1;
}

int convert_generic(model::trace_read* reader, model::Inst_tag* branch, std::uint32_t image, int type, int a,
                    int b) {
  mark_converted(*branch, type);
  if (branch->actually_taken == 0) return 0;
  instr_struct_type d{};
  decode_image(image, &d, static_cast<int>(kernel::run_parameters.trace_flags));
  if (d.num_sources > 3) stop(" id %d image %8x too many sources %d \n", static_cast<int>(branch->id), image, d.num_sources);
  if (d.num_sources == 3) say(" id %d image %8x too many sources %d \n", static_cast<int>(branch->id), image, 3);
  const model::Inst_tag& br = *branch;
  model::Inst_tag& o = rewrite::ring_at(*reader, br.id + a + 1);
  o = driver::blank_wrong_path;
  o.id = br.id + a + 1;
  o.iaddr = br.iaddr + 4 * b;
  o.raddr_a = br.raddr_a + 4 * b;
  o.iaddr_b = br.iaddr_b;
  o.iaddr_c = br.iaddr_c;
  o.iaddr_d = br.iaddr_d;
  o.raddr_b = br.raddr_b;
  o.iipage_size = br.iipage_size;
  o.arch_id = br.arch_id;
  o.trace = br.trace;
  o.trace_grup = br.trace_grup;
  o.trace_grup_ifu = br.trace_grup_ifu;
  o.trace_grup_vsx = br.trace_grup_vsx;
  const std::int64_t dest = d.dests[0];
  o.etype = d.iclass;
  if (type == kUnit8) o.etype |= dest >= 200 && dest <= 299 ? 0x100 : 0x100000;
  o.image = image;
  o.opcode = image >> 26;
  o.opcode_ext = get_extended(image);
  o.reg_write_A = dest;
  const std::int64_t condition = br.reg_read_A;
  switch (d.num_sources) {
    case 0:
      o.reg_read_A = condition;
      o.reg_read_B = dest;
      break;
    case 1:
      o.reg_read_A = d.sources[0];
      o.reg_read_B = condition;
      o.reg_read_C = dest;
      break;
    case 2:
      o.reg_read_A = d.sources[0];
      o.reg_read_B = d.sources[1];
      o.reg_read_C = condition;
      o.reg_read_D = dest;
      break;
    default: break;
  }
  o.expand_type = 0;
  o.expand_seq = 1;
  o.expand_max = 1;
  o.bcp8 = type;
  return 1;
}

int inspect_bc_plus8_cosk(model::trace_read* reader, model::Inst_tag* record, int num_sources) {
  const kernel::RunParameters& p = kernel::run_parameters;
  SideFile& s = side_file();
  if (s.unread_cosk) {
    s.unread_cosk = false;
    read_side_file_cosk();
  }
  model::Inst_tag& r = *record;
  if (reader->copy_regs_forward_type != 0) return check_successor(*reader, r, num_sources);
  if (r.br_type != 3) return 0;
  int kind = -1;
  const std::int64_t displacement = r.image & 0xfffe;
  if (s.has_bcp8 && displacement == 8) kind = kBcp8;
  else if (s.has_bcp12 && displacement == 12) kind = kBcp12;
  if (kind < 0) return 0;
  const int span = kind == kBcp8 ? 8 : 12;
  if (r.target_addr != r.iaddr + span) {
    say(kind == kBcp8 ? " bc+8 image %8x id %d arch id %d target %8x iaddr %8x \n"
                      : " bc+12 image %8x id %d arch id %d target %8x iaddr %8x \n",
        static_cast<unsigned>(r.image), id_of(r), static_cast<int>(r.arch_id), static_cast<unsigned>(r.target_addr),
        static_cast<unsigned>(r.iaddr));
    return 0;
  }
  ++counter(kind, 0, 0);
  if (r.reg_read_B <= kLastRegister || r.reg_write_A <= kLastRegister) return 0;
  const bool block_end = at_block_end(r);
  if (p.bc_plus8_at_sect_end == 0 && block_end) {
    ++counter(kind, 0, 4);
    return 0;
  }
  const int found = find_bcp8_next_a2_cosk(kind + 1, &r);
  if (found == 0) {
    say(" id %d NOT found addr in table! %x \n", id_of(r), static_cast<unsigned>(r.iaddr));
    ++counter(kind, 0, 3);
    return 0;
  }
  ++counter(kind, 0, 1);
  const Skipped skipped = skipped_of(kind, found - 1);
  for (int j = 0; j < skipped.count; ++j) {
    const int type = skipped.types[j];
    if (type == kNotConvertibleCosk) {
      count_type(kind, kRefusedType, r);
      count_image(r, skipped.images[j], kind == kBcp8 ? 10002 : 10003);
      return 0;
    }
    const std::int32_t bit = type_bit(type);
    if (block_end && (p.bcp8_convert_by_bht & bit) != 0 && (p.bc_plus8_at_sect_end & bit) == 0) {
      ++counter(kind, 0, 4);
      return 0;
    }
  }
  int total = 0;
  for (int j = 0; j < skipped.count; ++j) {
    const std::uint32_t image = skipped.images[j];
    const int type = skipped.types[j];
    count_image(r, image, kind == kBcp8 ? 10000 : 10001);
    if (type == kMove)
      total += convert_move(reader, &r, image, type, total, j + 1);
    else if (type == kUnit4 || type == kUnit8)
      total += convert_generic(reader, &r, image, type, total, j + 1);
    else if (type >= kStoreWord && type <= kStoreDouble)
      total += convert_store(reader, &r, image, type, total, j + 1);
    else
      stop(" ?? bc_type %d id %d \n", type, id_of(r));
    count_type(kind, type, r);
  }
  if (r.actually_taken != 0) return total;
  reader->copy_regs_forward[0].count = r.reg_read_A;
  reader->copy_regs_forward_type = skipped.types[skipped.count - 1];
  reader->bcpn_forward = kind + 1;
  reader->sub_index_forward = 0;
  reader->index_forward = found - 1;
  return total;
}
