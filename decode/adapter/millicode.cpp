// Microcode expansion: one iop per template of the instruction's ucode group,
// repeated for the load/store multiple and string forms, with an address iop
// ("STAGEN") in front of every store iop.
#include <cstdio>

#include "decode/adapter/expansion.hpp"
#include "decode/adapter/layout.hpp"
#include "decode/settings/settings.hpp"
#include "decode/tables/pools.hpp"
#include "decode/tables/record_copy.hpp"

namespace {

// The instructions with an iop body of their own.
enum class Body { Plain, Lmw, Stmw, Lmd, Stmd, Mtcrf, Lswx, Lswi, Lsdx, Lsdi, Stswx, Stsdx, Stswi, Stsdi };

// Unlisted opcode pairs are Plain, which means one pass over the templates of the group without
// address or length changes in body().
Body body_of(int op, int ext) {
  if (op == 46) return Body::Lmw;
  if (op == 47) return Body::Stmw;
  if (op == 58 && ext == 3) return Body::Lmd;
  if (op == 62 && ext == 3) return Body::Stmd;
  if (op != 31) return Body::Plain;
  switch (ext) {
    case 144: return Body::Mtcrf;
    case 277:
    case 533: return Body::Lswx;
    case 597: return Body::Lswi;
    case 565: return Body::Lsdx;
    case 629: return Body::Lsdi;
    case 661: return Body::Stswx;
    case 693: return Body::Stsdx;
    case 725: return Body::Stswi;
    case 757: return Body::Stsdi;
    default: return Body::Plain;
  }
}

// Ucode groups are looked up with dots in place of underscores: add_ is searched as "add." and a
// null name as an empty string.
std::string dotted(const char* name) {
  std::string n = name ? name : "";
  for (char& c : n)
    if (c == '_') c = '.';
  return n;
}

// Expects a >= 0 and b > 0: 31 bytes in units of 4 give 34 / 4 = 8, and 0 bytes give 0.
int ceil_div(int a, int b) { return (a + b - 1) / b; }

// The expansion in progress.
class Expansion {
 public:
  Expansion(instr_struct_type* rec, int tags) : rec_(rec), tags_(tags) {}

  instr_struct_type* run(const UcodeGroup& group, const std::string& arch_name);

 private:
  instr_struct_type* add_record();
  bool add_stagen(const IopTemplate* t, instr_struct_type* r);
  // Takes the last `k` records out of the list; ends the expansion.
  void drop(int k);
  // Applies the body of the instruction to R; returns true when the expansion stops after it.
  bool body(const IopTemplate* t, instr_struct_type* r, instr_struct_type* stagen);
  void call(const IopTemplate* t, instr_struct_type* r, bool stagen_added, int period) {
    ucode_this(t, r, rec_, tags_, stagen_added ? 1 : 0, period);
  }
  bool is_load(const instr_struct_type* r) const { return r->access == 1; }
  bool first_dest_is(const instr_struct_type* r, std::int32_t a, std::int32_t b) const {
    return r->num_dests > 0 && (r->dests[0] == a || r->dests[0] == b);
  }
  // Places one string load: with width 4 the third unit (m_ = 2) lands 8 bytes past the record's
  // address. An iop that is not a load leaves m_ alone, so only transfers count towards k_.
  bool load_unit(instr_struct_type* r, int width) {
    if (!is_load(r)) return false;
    r->dlen = width;
    r->daddr = rec_->daddr + static_cast<std::uint64_t>(width * m_);
    ++m_;
    return true;
  }
  // The address iop and its store get the same address and length, and m_ advances once for the
  // pair. Both pointers must be non-null.
  void store_unit(instr_struct_type* r, instr_struct_type* stagen, int width) {
    for (instr_struct_type* x : {stagen, r}) {
      x->dlen = width;
      x->daddr = rec_->daddr + static_cast<std::uint64_t>(width * m_);
    }
    ++m_;
  }

  instr_struct_type* rec_;
  int tags_;
  // Pool records in order of creation. run() links them only at the end, so drop() can simply
  // shorten the array.
  instr_struct_type* made_[kMaxIops];
  int n_ = 0;  // records made
  int m_ = 0;  // string units moved
  int k_ = 0;  // string units to move
  bool dropped_ = false;
};

// Starts each iop as a copy of the instruction and then clears its class, expansion mark and
// operand counts. At the limit it logs and returns null, and run() finishes with the iops made so
// far.
instr_struct_type* Expansion::add_record() {
  if (n_ == kMaxIops) {
    decode::Settings& s = decode::settings();
    std::snprintf(s.message, sizeof s.message,
                  "[quillon] - ERROR: microcode expansion of %d/%d - %s makes more than %d iops, the rest is dropped\n",
                  rec_->op_code, rec_->ext_op, rec_->mnemonic ? rec_->mnemonic : "", kMaxIops);
    log_error_msg(s.message);
    return nullptr;
  }
  instr_struct_type* r = get_from_free_list();
  copy_record(*r, *rec_);
  r->next = nullptr;
  r->op_code = static_cast<std::int32_t>(r->iword >> 26);
  r->ext_op = get_extended(r->iword);
  r->iclass = 0;
  r->expansion_mark = 0;
  r->num_sources = r->num_dests = 0;
  r->flags = (rec_->flags & rec_flag::kTopBits) | rec_flag::kMicrocoded;
  made_[n_++] = r;
  // Set after the increment, so the first iop has sequence 1; the Mtcrf body relies on this.
  r->sequence = n_;
  return r;
}

void Expansion::drop(int k) {
  for (int i = n_ - k; i < n_; ++i) add_to_free_list(made_[i]);
  n_ -= k;
  dropped_ = true;
}

// Decides from the template name whether an address iop is needed and, if so, turns r into it, so
// the caller must get another record for the store. The name must start with st but not sta, and
// the part after a first underscore must not be empty, agen or data: stw qualifies, st_agen and
// st_data do not. When the result is false, r is untouched.
bool Expansion::add_stagen(const IopTemplate* t, instr_struct_type* r) {
  const std::string& name = t->name;
  const std::size_t first = name.find('_');
  const std::string token = name.substr(0, first);
  if (token.compare(0, 2, "st") != 0 || (token.size() > 2 && token[2] == 'a')) return false;
  std::string address = token;
  if (first != std::string::npos) {
    const std::size_t second = name.find('_', first + 1);
    address = name.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  }
  if (address.empty() || address == "agen" || address == "data") return false;
  debug_print("Adding Stagen in ucode\n");
  const std::uint32_t image = rec_->iword;
  const std::int32_t RT = static_cast<std::int32_t>((image >> 21) & 31);
  const std::int32_t RA = static_cast<std::int32_t>((image >> 16) & 31);
  const std::int32_t RB = static_cast<std::int32_t>((image >> 11) & 31);
  r->access = 0;
  r->iclass = cls::kLsu | cls::kStagen | (t->route == kRouteBits ? cls::kLsuOnly : 0);
  r->mnemonic = "STAGEN";
  r->flags = (rec_->flags & rec_flag::kTopBits) | rec_flag::kMicrocoded | rec_flag::kNoSlot;
  int n = 0;
  // RA becomes a source only for templates with kRaNonZero, and only when its field is not 0.
  if ((t->src_a_sel & 0x20) && (t->tflags & tflag::kRaNonZero) && ((r->iword >> 16) & 31) != 0) r->sources[n++] = RA;
  if (t->src_a_sel & 0x10) r->sources[n++] = RB;
  if (t->src_a_sel & 0x08) r->sources[n++] = RT;
  if (t->src_a_sel & 0x04) r->sources[n++] = t->src_a_hard;
  if (t->tflags & tflag::kXerSrc) r->sources[n++] = t->xer_src + 400;
  r->num_sources = n;
  r->num_dests = 0;
  // This address iop points 8 bytes past the address copied from the instruction.
  if (name == "stq2nd") r->daddr += 8;
  return true;
}

bool Expansion::body(const IopTemplate* t, instr_struct_type* r, instr_struct_type* stagen) {
  const std::uint32_t image = rec_->iword;
  const std::int32_t RT = static_cast<std::int32_t>((image >> 21) & 31);
  const std::int32_t RA = static_cast<std::int32_t>((image >> 16) & 31);
  const std::int32_t RB = static_cast<std::int32_t>((image >> 11) & 31);
  // One iop per register from RT to 31, with n_ as the counter: RT = 29 and width 4 put loads at
  // +0, +4 and +8, and the expansion stops at n_ = 3.
  auto multiple_load = [&](int width) {
    r->dlen = width;
    r->daddr = rec_->daddr + static_cast<std::uint64_t>(width * (n_ - 1));
    call(t, r, stagen, 4);
    return n_ == 32 - RT;
  };
  // Counts in pairs, since a STAGEN precedes each store: RT = 30 gives unit 0 at n_ = 2 and unit 1
  // at n_ = 4, then stops. Another number of records per register would upset both the address and
  // the end test.
  auto multiple_store = [&](int width) {
    const int unit = n_ / 2 - 1 > 0 ? n_ / 2 - 1 : 0;
    for (instr_struct_type* x : {stagen, r})
      if (x) {
        x->dlen = width;
        x->daddr = rec_->daddr + static_cast<std::uint64_t>(width * unit);
      }
    call(t, r, stagen, 8);
    return n_ == 2 * (32 - RT);
  };
  auto string_load = [&](int width, bool indexed, const char* lname) {
    if (indexed) {
      r->dlen = 0;
      r->access = 0;
    }
    call(t, r, stagen, 4);
    // Has to follow call(): the indexed forms cleared r->access above, and load_unit() tests the
    // value that is there afterwards.
    const bool loaded = load_unit(r, width);
    // The string ends before it would load its base register (RA 0 is no register).
    const std::int32_t base = RA != 0 ? RA : -1;
    const bool loads_base = r->mnemonic && std::string(r->mnemonic) == lname &&
                            first_dest_is(r, base, indexed ? RB : base);
    if (loads_base || (indexed && k_ == 0 && loaded)) {
      drop(1);
      return true;
    }
    // An indexed string can have k_ = 0, and then m_ == k_ is true before anything was loaded. The
    // extra test lets the expansion run on to its first load, which is dropped above. Immediate
    // forms have a k_ of at least 1.
    return indexed ? m_ == k_ && m_ != 0 : m_ == k_;
  };
  auto string_store = [&](int width, bool indexed) {
    if (stagen) {
      store_unit(r, stagen, width);
      if (indexed) {
        stagen->sources[0] = 33;
        if (stagen->num_sources == 0) stagen->num_sources = 1;
      }
      call(t, r, true, 8);
      // Wraps the register number past 31, so 33 becomes 1.
      if (r->num_sources > 0) r->sources[0] %= 32;
      // An indexed string of no bytes still makes its iop, then drops it.
      if (indexed && k_ == 0) {
        // Takes out the STAGEN and its store, the last two records made.
        drop(2);
        return true;
      }
    } else if (indexed) {
      r->access = 0;
      r->dlen = 0;
      call(t, r, false, 8);
      r->access = 0;
    } else {
      call(t, r, false, 8);
    }
    return indexed ? m_ >= k_ && k_ != 0 : m_ == k_;
  };

  switch (body_of(rec_->op_code, rec_->ext_op)) {
    case Body::Plain: call(t, r, stagen, 4); return false;
    case Body::Mtcrf: {
      call(t, r, stagen, 4);
      const std::uint32_t fxm = (image >> 12) & 0xFF;
      // Iops 1 to 8 stand for mask bits 7 to 0: fxm = 0x80 leaves operands on sequence 1 only. The
      // other iops stay in the list with no sources or destinations.
      const int bit = 8 - r->sequence;
      const bool keep = bit >= 0 && bit < 8 && ((fxm >> bit) & 1);
      r->num_sources = r->num_dests = keep ? 1 : 0;
      return false;
    }
    case Body::Lmw: return multiple_load(4);
    case Body::Lmd: return multiple_load(8);
    case Body::Stmw: return multiple_store(4);
    case Body::Stmd: return multiple_store(8);
    case Body::Lswx: return string_load(4, true, "lsw");
    case Body::Lsdx: return string_load(8, true, "lsw");
    case Body::Lswi: return string_load(4, false, "lsw");
    case Body::Lsdi: return string_load(8, false, "lsd");
    case Body::Stswx:
    case Body::Stsdx: return string_store(body_of(rec_->op_code, rec_->ext_op) == Body::Stswx ? 4 : 8, true);
    case Body::Stswi: return string_store(4, false);
    case Body::Stsdi: return string_store(8, false);
  }
  return false;
}

instr_struct_type* Expansion::run(const UcodeGroup& group, const std::string& arch_name) {
  const std::uint32_t image = rec_->iword;
  const int NB = static_cast<int>((image >> 11) & 31);
  const Body kind = body_of(rec_->op_code, rec_->ext_op);
  // Indexed string forms take their length from the record, immediate ones from NB, where 0 means
  // 32 bytes: 8 units of 4 or 4 units of 8.
  switch (kind) {
    case Body::Lswx:
    case Body::Stswx: k_ = ceil_div(rec_->dlen, 4); break;
    case Body::Lsdx: k_ = ceil_div(rec_->dlen, 8); break;
    case Body::Stsdx:
      k_ = ceil_div(rec_->dlen, 8);
      // More than 32 units of 8 bytes is only logged; the expansion still goes ahead.
      if (k_ > 32) {
        decode::Settings& s = decode::settings();
        std::snprintf(s.message, sizeof s.message,
                      "[quillon] - Found a stswx that transfers %d bytes , this is illegal\n", rec_->dlen);
        log_error_msg(s.message);
      }
      break;
    case Body::Lswi:
    case Body::Stswi: k_ = NB == 0 ? 8 : ceil_div(NB, 4); break;
    case Body::Lsdi:
    case Body::Stsdi: k_ = NB == 0 ? 4 : ceil_div(NB, 8); break;
    default: break;
  }
  if (kind == Body::Stswx) debug_print("stswx expand %d\n", k_);
  const bool repeating = kind != Body::Plain && kind != Body::Mtcrf;

  instr_struct_type* r = add_record();
  const IopTemplate* loop_back = nullptr;
  debug_print("Looping in ucode to fill iops\n");
  for (const IopTemplate* t = group.first; t && r;) {
    instr_struct_type* stagen = nullptr;
    if (add_stagen(t, r)) {
      stagen = r;
      r = add_record();
      if (!r) break;
    }
    apply_canonical_image(r, arch_name);
    const bool stop = body(t, r, stagen);
    if (kind == Body::Stswx)
      debug_print("stswx looping with ip_cnt %d and exp %d name %s\n", n_, k_, r->mnemonic ? r->mnemonic : "");
    // After a drop r is back in the pool, so the adjustments below must not write to it.
    if (dropped_) break;
    if (rec_->op_code == 31 && rec_->ext_op == 242 && r->mnemonic && std::string(r->mnemonic) == "mtsradrin") {
      r->dests[0] = 603;
      r->num_dests = 1;
    }
    if (rec_->op_code == 56 && (n_ == 1 || n_ == 4)) r->dlen = 8;
    // n_ counts address iops too, so with a STAGEN before each store, 2 and 4 are the two stores.
    if (rec_->op_code == 62 && rec_->ext_op == 2 && (n_ == 2 || n_ == 4)) {
      r->dlen = 8;
      if (stagen) stagen->dlen = 8;
    }
    if (!repeating) {
      t = t->next;
    } else if (stop) {
      break;
    } else if (t->next) {
      // Remembered only when another template follows. After the last template the walk jumps back
      // here, or ends if no loop start was recorded.
      if (t->tflags & tflag::kLoopStart) loop_back = t;
      t = t->next;
    } else {
      t = loop_back;
    }
    // A record is made only when a template is left to fill it, so the list does not end in a
    // blank iop.
    if (t) r = add_record();
  }
  debug_print("[millicode] fixing expansion_count\n");
  // The total is known only now, after any drop. Each iop carries it, and lay_out() copies the
  // first one's count to slot 0.
  for (int i = 0; i < n_; ++i) {
    made_[i]->count = n_;
    made_[i]->next = i + 1 < n_ ? made_[i + 1] : nullptr;
  }
  debug_print("[millicode] Exiting\n");
  return n_ > 0 ? made_[0] : nullptr;
}

}  // namespace

// The mnemonic selects the ucode group; the decode entry only supplies arch_name, so a failed
// lookup there does not stop the expansion. The caller must return the list to the pool. Null
// means no group or no iops left.
instr_struct_type* millicode(instr_struct_type* rec, int tags_active) {
  debug_print("Now in millicode()\n");
  rec->next = nullptr;
  const DecodeEntry* entry = locate_op(rec->op_code, rec->ext_op, rec->iword);
  const std::string group_name = dotted(rec->mnemonic);
  debug_print("%s maps to %s in millcode()\n", rec->mnemonic ? rec->mnemonic : "", group_name.c_str());
  const UcodeGroup* group = find_ucode_group(group_name.c_str());
  if (!group) {
    decode::Settings& s = decode::settings();
    std::snprintf(s.message, sizeof s.message, "Could not find %s in ucode_table[]\n", group_name.c_str());
    log_error_msg(s.message);
    return nullptr;
  }
  Expansion expansion(rec, tags_active);
  return expansion.run(*group, entry ? entry->arch_name : std::string());
}

int old_millicode(instr_struct_type* buffer, instr_struct_type* rec, int tags_active) {
  debug_print("Now in old_millicode, expanding %d/%d - %s\n", rec->op_code, rec->ext_op,
              rec->mnemonic ? rec->mnemonic : "");
  instr_struct_type* list = millicode(rec, tags_active);
  debug_print("Returned from millicode\n");
  // Passing false keeps the counts set by run() and skips the pair fusion. A null list is passed
  // on too and leaves slot 0 with count 0.
  return lay_out(buffer, rec, list, false);
}
