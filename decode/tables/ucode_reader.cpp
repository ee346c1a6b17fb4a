// Reader of the microcode section of "decode.map" into the ucode table.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decode/settings/settings.hpp"
#include "decode/tables/decode_map.hpp"
#include "decode/tables/map_lines.hpp"
#include "decode/tables/padded_line.hpp"

namespace {

constexpr int kLineMax = 299;

// An iop line; its names run from a column up to the first blank.
struct IopLine : PaddedLine<kLineMax> {
  using PaddedLine::PaddedLine;
  std::string token(int c) const {
    std::string t;
    while (c < length && col[c] != ' ') t += col[c++];
    return t;
  }
};

std::string dotted(std::string name) {
  for (char& c : name)
    if (c == '_') c = '.';
  return name;
}

UcodeGroup* open_group(const std::string& name) {
  const int b = ihash(name.c_str());
  UcodeGroup* bucket = &ucode_table()[b];
  debug_print("[readtable] - Read first iop in a group with index %s ", name.c_str());
  debug_print("- hash %d ", b);
  if (!bucket->named) {
    debug_print(" EMPTY\n");
    bucket->named = true;
    bucket->name = name;
    bucket->first = nullptr;
    return bucket;
  }
  debug_print(" NOT EMPTY\n");
  UcodeGroup* last = bucket;
  while (last->next) last = last->next;
  last->next = new UcodeGroup{true, name, nullptr, nullptr};
  return last->next;
}

void fill_template(IopTemplate& t, const IopLine& line) {
  t.tflags = line.is(1, ' ') ? 0 : tflag::kLoopStart;
  if (line.is(47, ' ')) {
    t.route = line.bin(39, 7);
  } else {
    t.route = kRouteBits;
    for (int i = 0; i < 9; ++i) t.route_bit[i] = line.bin(39 + i, 1);
  }
  t.src_a_sel = line.bin(50, 6);
  t.src_a_hard = line.num(58, 2);
  t.src_a_base = line.num(61, 2);
  t.src_b_sel = line.bin(65, 6);
  t.src_b_hard = line.num(73, 2);
  t.src_b_base = line.num(76, 2);
  t.dst_sel = line.bin(80, 6);
  t.dst_hard = line.num(88, 2);
  t.dst_base = line.num(91, 2);
  t.cr_dst = line.num(113, 1);
  t.cr_src_a = line.num(117, 1);
  t.cr_src_b = line.num(122, 1);
  t.xer_dst = line.num(128, 1);
  t.xer_src = line.num(132, 1);
  t.code_a = line.bin(142, 3);
  t.code_b = line.bin(179, 3);
  static constexpr struct {
    int column;
    char ch;
    std::uint32_t flag;
  } kFlags[] = {
      {126, '1', tflag::kXerDst},   {126, 't', tflag::kTagXerDst}, {130, '1', tflag::kXerSrc},
      {130, 't', tflag::kTagXerSrc}, {134, '1', tflag::kComplexClass}, {136, '1', tflag::kSprDst},
      {136, 't', tflag::kTagSprDst}, {138, '1', tflag::kSprSrc},  {138, 't', tflag::kTagSprSrc},
      {140, '1', tflag::kComplete}, {140, 't', tflag::kTagComplete}, {148, '1', tflag::kLrDst},
      {149, '1', tflag::kLrSrc},    {151, '1', tflag::kCtrDst},   {152, '1', tflag::kCtrSrc},
      {155, '1', tflag::kRaNonZero},
  };
  for (const auto& f : kFlags)
    if (line.is(f.column, f.ch)) t.tflags |= f.flag;

  t.repeat = -1;
  if (line.length >= 194) {
    int c = 193;
    while (c < line.length && (line.col[c] == ' ' || line.col[c] == '\t')) ++c;
    int digits = 0;
    while (c + digits < line.length && line.col[c + digits] >= '0' && line.col[c + digits] <= '9') ++digits;
    if (digits > 0) t.repeat = line.num(c, digits);
  }
  const std::int32_t code = t.route == kRouteBits ? t.code_b : t.code_a;
  if (t.repeat != -1 && code == 6) t.tflags |= tflag::kSegmentDst;
  debug_print("\n");
}

void announce() { debug_print("[readtable] - Entered readtable\n"); }

// The iop groups after the END line of the instruction forms.
void read_groups(std::string_view map_text) {
  MapLines lines(map_text);
  char text[kLineMax + 1];
  bool past_end = false;
  bool expect_header = true;
  std::int32_t last_repeat = -1;
  UcodeGroup* group = nullptr;
  IopTemplate* last = nullptr;  // last iop read, in any group
  for (std::string_view piece; !past_end && lines.next(piece, sizeof text);) past_end = piece.starts_with("END");
  while (lines.next(text, sizeof text)) {
    if (text[0] == '#') continue;
    const IopLine line(text);
    if (expect_header) {
      group = open_group(dotted(line.token(3)));
      expect_header = false;
    }
    debug_print("[readtable] - Processing iop info:");
    const std::string name = line.token(21);
    if (!name.empty()) {
      auto* t = new IopTemplate;
      t->name = name;
      IopTemplate** tail = &group->first;
      while (*tail) tail = &(*tail)->next;
      *tail = t;
      debug_print(" op %s vaild", name.c_str());
      fill_template(*t, line);
      last = t;
    }
    if (!last || last->repeat == -1) continue;
    last->tflags |= tflag::kHasRepeat;
    debug_print("%d\n", last->repeat);
    if (last->repeat == 0 || last->repeat == last_repeat) {
      if (last->repeat != 0) last->tflags |= tflag::kRepeats;
      last_repeat = -1;
      expect_header = true;
    } else {
      last_repeat = last->repeat;
    }
  }
}

}  // namespace

void read_microcode(std::string_view map_text) {
  announce();
  read_groups(map_text);
}

void readtable(const char* path) {
  announce();
  MapText text;
  if (!read_map_text(path, text)) {
    std::fprintf(stderr, "[readtable] - ERROR: Table file %s Open Error!\n", path);
    std::exit(1);
  }
  read_groups(text.view());
}

UcodeGroup* find_ucode_group(const char* name) {
  for (UcodeGroup* g = &ucode_table()[ihash(name)]; g && g->named; g = g->next)
    if (g->name == name) return g;
  return nullptr;
}
