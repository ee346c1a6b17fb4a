// One microcode iop from one iop template.
#include <cstdio>
#include <cstdlib>

#include "decode/adapter/expansion.hpp"
#include "decode/settings/settings.hpp"

namespace {

// Running register values of source sets A and B and of the destination set.
std::int32_t g_running[3] = {-1, -1, -1};

// Route 4: FXU alone, a no-op without data.
std::uint32_t route4(instr_struct_type* iop) {
  iop->iclass = 0;
  iop->dlen = 0;
  iop->access = 0;
  iop->flags = (iop->flags & rec_flag::kTopBits) | rec_flag::kMicrocoded | rec_flag::kNop;
  return cls::kFxu;
}

[[noreturn]] void stop(const char* text) {
  std::fputs(text, stderr);
  std::exit(1);
}

std::uint32_t route_bits_unit(const IopTemplate* t, instr_struct_type* iop) {
  const std::int32_t* r = t->route_bit;
  if (r[0] > 0) {
    const int f = 8 * r[5] + 4 * r[6] + 2 * r[7] + r[8];
    switch (f) {
      case 0: case 1: case 3: case 4: case 8: return cls::kFpu;
      case 2: case 6: return cls::kVmxStore;
      case 7: return cls::kVmxCrypto;
      case 9: case 11: return cls::kVmxFloat;
      case 10: return cls::kVmxComplex;
      case 13: return cls::kVector;
      case 14: return cls::kVmxPermute;
      default: {
        char text[128];
        std::snprintf(text, sizeof text, "ERROR op %s has invalid fp routing %d\n", t->name.c_str(), f);
        stop(text);
      }
    }
  }
  if (r[2] == 0 && r[6] == 1) return cls::kLuOnly;
  if (r[2] == 1) return r[6] == 0 ? cls::kLsuOnly : r[7] == 0 ? cls::kLsuOrLu : cls::kLuOnly;
  if (t->name == "nop_ori") return route4(iop);
  if (r[1] == 1 && r[2] == 0 && r[3] == 0 && r[4] == 0) return cls::kFxu;
  if (r[1] == 0) {
    if ((r[2] == 0 && r[3] == 1 && r[4] == 0) || (r[2] == 0 && r[3] == 0 && r[4] == 1)) return cls::kBru;
    if (r[2] == 0 && r[3] == 0 && r[4] == 0) return 0;
  }
  char text[128];
  std::snprintf(text, sizeof text, "ERROR op %s has invalid routing\n", t->name.c_str());
  stop(text);
}

std::uint32_t unit_of_route(const IopTemplate* t, instr_struct_type* iop, const instr_struct_type* rec) {
  switch (t->route) {
    case 4: return route4(iop);
    case 8: return cls::kBru;
    case 16: return cls::kLsu;
    case 32:
    case 48: return cls::kFxu;
    case 65: return cls::kVmxPermute;
    case 66: return t->name.compare(0, 3, "stf") == 0 ? cls::kVmxStore : cls::kFpu;
    case kRouteBits: return route_bits_unit(t, iop);
    default: {
      decode::Settings& s = decode::settings();
      std::snprintf(s.message, sizeof s.message, "[ucode_this] - In ucode_this invalid route setting %d for %s/%s\n",
                    t->route, t->name.c_str(), rec->mnemonic ? rec->mnemonic : "");
      log_error_msg(s.message);
      return 0;
    }
  }
}

struct RegisterSet {
  std::int32_t sel, hard, base;
};

// Appends the set's registers to `list`; returns the running-selector value (or -2 when not used).
std::int32_t add_set(const RegisterSet& set, std::int32_t running, const std::int32_t fields[3], bool ra_allowed,
                     std::int32_t* list, std::int32_t& n) {
  if ((set.sel & 0x20) && ra_allowed) list[n++] = fields[1] + set.base;
  if (set.sel & 0x10) list[n++] = fields[2] + set.base;
  if (set.sel & 0x08) list[n++] = fields[0] + set.base;
  if (set.sel & 0x04) list[n++] = set.hard;
  if (set.sel & 0x02) {
    // The running register wraps from 31 to 0, as the string forms do.
    const std::int32_t r = (running + set.base) % 32;
    list[n++] = r;
    return r;
  }
  return -2;
}

void move_running(std::int32_t& running, std::int32_t produced, bool on_period, const std::int32_t* list, int n) {
  if (produced != -2) {
    if (on_period) running = produced;
  } else if (n > 0) {
    running = list[n - 1];
  }
  if (running == 32) running = 0;
}

}  // namespace

void ucode_this(const IopTemplate* t, instr_struct_type* iop, const instr_struct_type* rec, int tags_active,
                int stagen_added, int period) {
  debug_print("In ucode_this()\n");
  debug_print("Adding %s\n", t->name.c_str());
  if (t->route == kRouteBits) period = period == 4 ? 3 : 6;
  iop->mnemonic = t->name.c_str();
  iop->access = 0;
  const std::size_t underscore = t->name.find('_');
  const std::string token = t->name.substr(0, underscore);
  if (!token.empty() && token[0] == 'l') {
    if (t->name == "lq_tag")
      iop->dlen = 0;
    else
      iop->access = 1;
  } else if (token.compare(0, 2, "st") == 0) {
    iop->access = 2;
  } else {
    iop->dlen = 0;
  }
  if (underscore != std::string::npos && t->name.compare(underscore + 1, std::string::npos, "agen") == 0) {
    iop->access = 0;
    iop->iclass = cls::kStagen;
    iop->dlen = rec->dlen;
  }
  iop->multi = 0;
  iop->iclass |= unit_of_route(t, iop, rec);

  const std::uint32_t image = rec->iword;
  const std::int32_t fields[3] = {static_cast<std::int32_t>((image >> 21) & 31),
                                  static_cast<std::int32_t>((image >> 16) & 31),
                                  static_cast<std::int32_t>((image >> 11) & 31)};
  const bool ra_allowed = !(t->tflags & tflag::kRaNonZero) || ((iop->iword >> 16) & 31) != 0;
  const bool on_period = iop->sequence % period == 0;
  if (stagen_added) {
    if (g_running[0] == 32) g_running[0] = 0;
  } else {
    iop->num_sources = 0;
    const std::int32_t used = add_set({t->src_a_sel, t->src_a_hard, t->src_a_base}, g_running[0], fields, ra_allowed,
                                      iop->sources, iop->num_sources);
    move_running(g_running[0], used, on_period, iop->sources, iop->num_sources);
  }
  const std::int32_t used_b = add_set({t->src_b_sel, t->src_b_hard, t->src_b_base}, g_running[1], fields, ra_allowed,
                                      iop->sources, iop->num_sources);
  move_running(g_running[1], used_b, on_period, iop->sources, iop->num_sources);
  iop->num_dests = 0;
  const std::int32_t used_d =
      add_set({t->dst_sel, t->dst_hard, t->dst_base}, g_running[2], fields, ra_allowed, iop->dests, iop->num_dests);
  move_running(g_running[2], used_d, on_period, iop->dests, iop->num_dests);

  auto src = [iop](std::int32_t r) { iop->sources[iop->num_sources++] = r; };
  auto dst = [iop](std::int32_t r) { iop->dests[iop->num_dests++] = r; };
  if (t->cr_dst) dst(t->cr_dst + 199);
  if (t->cr_src_a) src(t->cr_src_a + 199);
  if (t->cr_src_b) src(t->cr_src_b + 199);

  const std::uint32_t f = t->tflags;
  if (f & tflag::kXerDst) dst(t->xer_dst + 400);
  if (f & tflag::kXerSrc) src(t->xer_src + 400);
  if (f & tflag::kComplexClass) iop->iclass |= cls::kComplex;
  if (tags_active && (f & tflag::kTagXerDst)) dst(t->xer_dst + 400);
  if (tags_active && (f & tflag::kTagXerSrc)) src(t->xer_src + 400);
  if (f & tflag::kLrDst) dst(300);
  if (f & tflag::kCtrDst) dst(301);
  if (f & tflag::kLrSrc) src(300);
  if (f & tflag::kCtrSrc) src(301);
  if (f & tflag::kComplete) iop->iclass |= cls::kComplete;
  if (tags_active && (f & tflag::kTagComplete)) iop->iclass |= cls::kComplete;
  if (f & tflag::kSegmentDst) dst(603 + fields[1]);
  if ((f & (tflag::kSprDst | tflag::kComplete)) == (tflag::kSprDst | tflag::kComplete)) dst(699);
  if (f & tflag::kSprSrc) src(699);
  if (tags_active && (f & tflag::kTagSprDst) && (f & tflag::kTagComplete)) dst(699);
  if (tags_active && (f & tflag::kTagSprSrc)) src(699);

  if ((iop->iclass & cls::kFxu) && (iop->iclass & cls::kLsu)) iop->iclass &= ~cls::kLsu;
  if (t->name == "nop_ori") iop->iclass = route4(iop);
  debug_print("Leaving ucode_this()\n");
}
