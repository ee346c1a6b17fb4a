/*
 * Turns map specs into fixed-column text lines: one for an instruction form, one for an iop of a
 * microcode group. Both builders start from blanks, write defaults, then apply the spec's items in
 * order, so where two items write the same column the later one stands. Each item is looked up
 * whole as a one-character flag first and only then by its key. Unknown items and malformed
 * numbers go to fail with the path and line. The column numbers are an agreement with the map's
 * reader and must change together with it.
 */
#include "decode/tables/gen/layout.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace mapgen {

namespace {

// One line under construction. Both puts overwrite in place, and the text keeps its width as long
// as a field ends within it. The caller must keep columns in range, since the character put does
// not check.
struct Columns {
  std::string text;
  explicit Columns(std::size_t width) : text(width, ' ') {}
  void put(std::size_t c, char ch) { text[c] = ch; }
  void put(std::size_t c, const std::string& s) { text.replace(c, s.size(), s); }
  // Base-2 field, or '@' and two decimal digits for values that do not fit.
  void binary(std::size_t c, int width, int value) {
    // A three-column selector of 6 is written 110, but 12 becomes @12, which read_ascii_binary
    // turns back into 12. The escape takes three columns even where the field is narrower.
    if (value >= (1 << width)) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "@%02d", value);
      put(c, std::string(buf));
      return;
    }
    for (int i = 0; i < width; ++i) put(c + static_cast<std::size_t>(i), (value >> (width - 1 - i)) & 1 ? '1' : '0');
  }
  void decimal(std::size_t c, int width, int value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    put(c, std::string(buf));
  }
};

struct Item {
  std::string key, value;
  bool has_value = false;
};

Item parse_item(const std::string& text) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos) return {text, "", false};
  return {text.substr(0, eq), text.substr(eq + 1), true};
}

int number(const std::string& path, int line, const std::string& text) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number: strtol alone would take "12x" as 12 and an empty text as 0.
  if (text.empty() || *end != '\0') fail(path, line, "not a number: " + text);
  return static_cast<int>(v);
}

// Operand slots: first column of the 13-column group, selector column, hard-value column.
struct Slot {
  std::size_t group, mux, hard;
};
const std::map<std::string, Slot> kSlots = {
    {"d1", {93, 193, 99}},  {"d2", {106, 197, 112}}, {"s1", {119, 201, 125}}, {"s2", {132, 205, 138}},
    {"s3", {145, 209, 151}}, {"s4", {158, 213, 177}}, {"s5", {171, 217, 177}},
};

// Selector code of an instruction field for a slot; "x" slots (VSX) take the +32 forms.
const std::map<std::string, int> kCodes = {
    {"d1T", 0},  {"d1A", 1},  {"d1T1", 3}, {"d1B", 6},  {"d1C", 7},  {"xd1T", 13},
    {"d2T", 0},  {"d2A", 1},  {"d2T1", 3}, {"d2B", 6},  {"d2C", 7},
    {"s1A", 0},  {"s1A0", 0}, {"s1B", 1},  {"s1T1", 3}, {"s1T", 4},  {"xs1A", 12},
    {"s2B", 0},  {"s2C", 1},  {"s2T1", 3}, {"s2A", 4},  {"s2T", 6},  {"xs2B", 12}, {"xs2T", 11},
    {"s3C", 0},  {"s3T", 1},  {"s3T1", 3}, {"s3B", 4},  {"xs3C", 14}, {"xs3T", 10}, {"xs3B", 13},
    {"s4A", 0},  {"s4B", 1},  {"s4T1", 3}, {"s4T", 4},
    {"s5B", 0},  {"s5C", 1},  {"s5T1", 3}, {"s5A", 4},  {"s5T", 6},
};

struct Flag {
  std::size_t column;
  char ch;
};
// Flags that share a column are alternatives, such as rteqrb and rtnerb in column 36.
const std::map<std::string, Flag> kFlags = {
    {"split", {33, '1'}},      {"branch", {34, '1'}},   {"col35", {35, '1'}},   {"rteqrb", {36, '1'}},
    {"rtnerb", {36, '0'}},     {"start", {37, '1'}},    {"end", {38, '1'}},     {"misaligned", {39, '1'}},
    {"ucode", {40, '1'}},      {"lr_w", {67, '1'}},     {"ctr_w", {69, '1'}},   {"fpscr_w", {73, '1'}},
    {"lr_r", {80, '1'}},       {"ctr_r", {82, '1'}},    {"fpscr_r", {86, '1'}}, {"rb_prev", {223, '1'}},
    {"sets_sb", {225, '1'}},   {"checks_sb", {226, '1'}}, {"serial", {227, '1'}}, {"nop", {228, '1'}},
    {"noslot", {229, '1'}},    {"stagen", {230, '1'}},  {"fpstagen", {231, '1'}}, {"sp", {232, 's'}},
    {"dp", {232, 'd'}},        {"vec", {233, 'v'}},     {"scalar", {233, 's'}}, {"64", {234, '6'}},
    {"128", {234, '1'}},       {"3src", {235, '1'}},    {"noafterbr", {236, '1'}},
};

// PowerPC record forms set condition field 0 for integer, 1 for floating-point and 6 for vector
// instructions. A longer unit name starting with V counts as vector here.
int default_record_field(const std::string& unit) {
  if (unit == "FPU") return 1;
  if (unit.size() >= 2 && unit[0] == 'V') return 6;
  return 0;
}

}  // namespace

// The columns are filled first and the unit and names appended, so the unit starts at column 238.
// The record argument is a local copy that rc=none can clear before the default condition field is
// chosen.
std::string form_line(const std::string& path, std::uint32_t match, std::uint32_t mask, const EntrySpec& spec,
                      const FormNames& names, bool record) {
  Columns c(238);
  for (int i = 0; i < 32; ++i) {
    const std::uint32_t bit = 1u << (31 - i);
    // A bit outside the mask becomes a dash. Column 0 is the highest bit: match 0x38000000 with
    // mask 0xFC000000 gives 001110 and 26 dashes.
    c.put(static_cast<std::size_t>(i), !(mask & bit) ? '-' : (match & bit) ? '1' : '0');
  }
  c.put(224, '0');
  c.put(121, '0');  // any other character here reads "RA = 0 means no source"
  for (const auto& [name, slot] : kSlots) c.binary(slot.mux, 3, 0);
  c.binary(184, 2, 0);
  c.binary(187, 2, 0);
  c.binary(190, 2, 0);
  FormNames n = names;
  bool has_crd = false;
  for (const std::string& text : spec.items) {
    const Item it = parse_item(text);
    if (const auto f = kFlags.find(text); f != kFlags.end()) {
      c.put(f->second.column, f->second.ch);
    } else if (it.key == "iop") {
      n.iop_name = it.value;
    } else if (it.key == "arch") {
      n.arch_name = it.value;
    } else if (it.key == "tags") {
      c.put(42, it.value == "1" ? '1' : '0');
    } else if (it.key == "multi") {
      c.put(224, it.value.at(0));
    } else if (it.key == "xer_w" || it.key == "xer_r") {
      const bool w = it.key == "xer_w";
      c.put(w ? 71 : 84, '1');
      c.binary(w ? 75 : 88, 2, it.has_value ? number(path, spec.line, it.value) : 0);
    } else if (it.key == "oe") {
      // Bit 0x400 of the match is the overflow-enable bit, so one spec can serve both variants of
      // an instruction, and only the one with the bit set is marked as writing XER.
      if (match & 0x400) {
        c.put(71, '1');
        c.binary(75, 2, 3);
      }
    } else if (it.key == "crd" || it.key == "cra" || it.key == "crb") {
      const std::size_t use = it.key == "crd" ? 44 : it.key == "cra" ? 51 : 59;
      const std::size_t hard = it.key == "crd" ? 46 : it.key == "cra" ? 53 : 61;
      const std::size_t mux = it.key == "crd" ? 184 : it.key == "cra" ? 187 : 190;
      c.put(use, '1');
      has_crd |= it.key == "crd";
      // A bare item leaves the selector as it is, 0 by default. Selector 1 goes with a fixed field
      // number, 2 with F1 and 3 with low.
      if (!it.has_value) continue;
      if (it.value == "low") {
        c.binary(mux, 2, 3);
      } else if (it.value == "F1") {
        c.binary(mux, 2, 2);
      } else {
        c.binary(mux, 2, 1);
        c.binary(hard, 4, number(path, spec.line, it.value));
      }
    } else if (it.has_value && it.key.size() == 3 && std::string("gfvx").find(it.key[0]) != std::string::npos &&
               kSlots.count(it.key.substr(1))) {
      // The key is a kind letter and a slot name: xs1=A marks column 123 (119 + 4) and looks up
      // xs1A, code 12. Kinds f and x share that use column and differ only in the selector.
      const char kind = it.key[0];
      const std::string slot_name = it.key.substr(1);
      const Slot& slot = kSlots.at(slot_name);
      c.put(slot.group + (kind == 'v' ? 0 : kind == 'g' ? 2 : 4), '1');
      // Column 121 is also the general-register use column of s1 (119 + 2), so this must come
      // after the put above, which would otherwise replace the 'x' with '1'.
      if (kind == 'g' && slot_name == "s1" && it.value == "A0") c.put(121, 'x');
      const bool numeric = it.value.find_first_not_of("0123456789") == std::string::npos;
      if (numeric) {
        // Selector 2 means a fixed register, and no entry of kCodes uses it: gs1=3 writes 010 at
        // column 201 and 000011 at column 125.
        c.binary(slot.mux, 3, 2);
        c.binary(slot.hard, 6, number(path, spec.line, it.value));
        continue;
      }
      const std::string key = (kind == 'x' ? "x" : "") + slot_name + it.value;
      const auto code = kCodes.find(key);
      // fail must not return here, since the selector is read through the iterator next.
      if (code == kCodes.end()) fail(path, spec.line, "no selector for " + text);
      c.binary(slot.mux, 3, code->second);
    } else if (it.key == "rc" && it.value == "none") {
      record = false;  // the form's record bit means something else (a hint)
    } else if (it.key == "rc") {
      // A crd item earlier in the list wins over rc, and rc has no effect on a form without the
      // record bit.
      if (record && !has_crd) {
        c.put(44, '1');
        c.binary(184, 2, 1);
        c.binary(46, 4, number(path, spec.line, it.value));
        has_crd = true;
      }
    } else {
      fail(path, spec.line, "unknown item " + text);
    }
  }
  // A VPU record form with neither crd nor rc gets field 6: 01 at column 184 and 0110 at column
  // 46.
  if (record && !has_crd) {
    c.put(44, '1');
    c.binary(184, 2, 1);
    c.binary(46, 4, default_record_field(spec.unit));
  }
  return c.text + spec.unit + "," + n.arch_name + "," + n.iop_name;
}

// An empty group name leaves its columns blank. Group and iop names have 18 columns each, 3 to 20
// and 21 to 38; the iop name is written second and would cover the tail of a longer group name.
std::string iop_line(const std::string& path, const IopSpec& iop, const std::string& group_name, bool last) {
  Columns c(200);
  if (!group_name.empty()) c.put(3, group_name);
  c.put(21, iop.name);
  c.binary(50, 6, 0);
  c.binary(65, 6, 0);
  c.binary(80, 6, 0);
  // -1 means the line carries no repeat number. The last iop gets 0 unless its own repeat item
  // replaces it.
  int repeat = last ? 0 : -1;
  // "ab:3+8" gives selector 110000, hard 03 and base 08. The letters are ORed, so their order does
  // not matter, and a part left out is written as 00. A mark without digits is rejected by number.
  auto set_sel = [&](std::size_t sel_col, std::size_t hard_col, std::size_t base_col, const std::string& v) {
    // letters a b t h r, then optional ":hard" and "+base"
    int sel = 0;
    std::size_t i = 0;
    for (; i < v.size() && std::isalpha(static_cast<unsigned char>(v[i])); ++i) {
      switch (v[i]) {
        case 'a': sel |= 0x20; break;
        case 'b': sel |= 0x10; break;
        case 't': sel |= 0x08; break;
        case 'h': sel |= 0x04; break;
        case 'r': sel |= 0x02; break;
        default: fail(path, iop.line, "unknown register selector in " + v);
      }
    }
    c.binary(sel_col, 6, sel);
    int hard = 0, base = 0;
    while (i < v.size()) {
      const char mark = v[i++];
      std::size_t j = i;
      while (j < v.size() && std::isdigit(static_cast<unsigned char>(v[j]))) ++j;
      const int value = number(path, iop.line, v.substr(i, j - i));
      (mark == ':' ? hard : base) = value;
      i = j;
    }
    c.decimal(hard_col, 2, hard);
    c.decimal(base_col, 2, base);
  };
  static const std::map<std::string, Flag> kIopFlags = {
      {"loop", {1, '*'}},      {"cplx", {134, '1'}},      {"sprd", {136, '1'}},    {"sprd_t", {136, 't'}},
      {"sprs", {138, '1'}},    {"sprs_t", {138, 't'}},    {"complete", {140, '1'}}, {"complete_t", {140, 't'}},
      {"lrd", {148, '1'}},     {"lrs", {149, '1'}},       {"ctrd", {151, '1'}},    {"ctrs", {152, '1'}},
      {"ranz", {155, '1'}},
  };
  for (const std::string& text : iop.items) {
    const Item it = parse_item(text);
    if (const auto f = kIopFlags.find(text); f != kIopFlags.end()) {
      c.put(f->second.column, f->second.ch);
    } else if (it.key == "route") {
      // Nine characters are a route spelled out bit by bit and copied as they stand. Anything else
      // is a number written in seven bits, so 12 becomes 0001100.
      if (it.value.size() == 9) {
        c.put(39, it.value);
      } else {
        c.binary(39, 7, number(path, iop.line, it.value));
      }
    } else if (it.key == "sa") {
      set_sel(50, 58, 61, it.value);
    } else if (it.key == "sb") {
      set_sel(65, 73, 76, it.value);
    } else if (it.key == "d") {
      set_sel(80, 88, 91, it.value);
    } else if (it.key == "crd" || it.key == "cra" || it.key == "crb") {
      c.decimal(it.key == "crd" ? 113 : it.key == "cra" ? 117 : 122, 1, number(path, iop.line, it.value));
    } else if (it.key == "xerd" || it.key == "xerd_t") {
      c.put(126, it.key == "xerd" ? '1' : 't');
      c.decimal(128, 1, number(path, iop.line, it.value));
    } else if (it.key == "xers" || it.key == "xers_t") {
      c.put(130, it.key == "xers" ? '1' : 't');
      c.decimal(132, 1, number(path, iop.line, it.value));
    } else if (it.key == "codea") {
      c.binary(142, 3, number(path, iop.line, it.value));
    } else if (it.key == "codeb") {
      c.binary(179, 3, number(path, iop.line, it.value));
    } else if (it.key == "repeat") {
      repeat = number(path, iop.line, it.value);
    } else {
      fail(path, iop.line, "unknown iop item " + text);
    }
  }
  std::string line = c.text;
  if (repeat >= 0) {
    // Cuts the 200 columns to 193 so that the repeat number starts at column 193. Only a line
    // without that number has its trailing blanks removed.
    line.resize(193, ' ');
    line += std::to_string(repeat);
  } else {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  return line;
}

}  // namespace mapgen
