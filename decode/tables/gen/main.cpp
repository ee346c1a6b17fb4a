// decode_map_gen <map source> <decode.map>: writes the fixed-column decode map
// from its readable source. Every form of the 64-bit instruction set must be
// named by a rule; the match and mask of a form come from the opcode library
// (the bits its decode looks at fixed, the others free).
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "decode/opcode/opcode.hpp"
#include "decode/tables/gen/layout.hpp"
#include "decode/tables/decode_map.hpp"
#include "decode/tables/gen/map_source.hpp"
#include "decode/tables/gen/variants.hpp"

namespace {

constexpr int kIsa64 = 1;

bool glob_match(const char* p, const char* t) {
  if (*p == '\0') return *t == '\0';
  if (*p == '*') return glob_match(p + 1, t) || (*t != '\0' && glob_match(p, t + 1));
  return *t != '\0' && (*p == '?' || *p == *t) && glob_match(p + 1, t + 1);
}

const mapgen::Rule* rule_for(const mapgen::MapSource& source, const std::string& name) {
  for (const mapgen::Rule& r : source.rules) {
    if (r.kind == mapgen::Rule::Entry) continue;
    for (const std::string& g : r.globs)
      if (glob_match(g.c_str(), name.c_str())) return &r;
  }
  return nullptr;
}

struct Pattern {
  std::uint32_t match, mask;
  bool operator<(const Pattern& o) const { return match != o.match ? match < o.match : mask < o.mask; }
};

// The form's fixed word with the bits that tell it apart: the primary opcode
// and every low-order bit whose change makes the opcode library's decode give
// another form. All other bits are operands (or ignored) and stay free.
Pattern pattern_of(std::uint16_t index) {
  const std::int32_t zeros[5] = {0, 0, 0, 0, 0};
  const std::uint32_t word = opc_form_iword_from_index_and_operands(index, zeros);
  const std::uint16_t form = opc_decode_index(word);
  std::uint32_t mask = 0xFC000000;
  for (std::uint32_t bit = 1; bit <= 0x400; bit <<= 1)
    if (opc_decode_index(word ^ bit) != form) mask |= bit;
  return {word & mask, mask};
}

// The patterns that place a form in every decode table slot its words reach:
// where operand bits take part in the extended opcode, one pattern per value
// of those bits (fixed in the mask), else the form's own pattern.
std::vector<Pattern> slot_patterns(Pattern p) {
  const std::uint32_t primary = p.match >> 26;
  const bool own_table = primary == 0 || primary == 4 || primary == 19 || primary == 30 || primary == 31 ||
                         primary == 58 || primary == 59 || primary == 62 || primary == 63;
  const std::uint32_t low = ~p.mask & 0x7FF;
  if (!own_table || low == 0) return {p};
  std::vector<std::uint32_t> subsets{0};
  for (std::uint32_t bit = 1; bit <= 0x400; bit <<= 1)
    if (low & bit)
      for (std::size_t k = 0, n = subsets.size(); k < n; ++k) subsets.push_back(subsets[k] | bit);
  std::set<std::int32_t> slots;
  for (std::uint32_t s : subsets) slots.insert(get_extended(p.match | s));
  if (slots.size() == 1) return {p};
  std::vector<Pattern> out;
  for (std::uint32_t s : subsets) out.push_back({p.match | s, p.mask | low});
  return out;
}

void write_entries(std::ofstream& out, const std::string& path, const mapgen::Rule& rule, Pattern p,
                   const std::string& arch_name, bool record) {
  for (const mapgen::Variant& v : mapgen::variants_of(p.match, p.mask, rule.entries)) {
    for (const mapgen::EntrySpec& spec : v.entries) {
      const bool first = &spec == &v.entries.front();
      const bool split = v.entries.size() > 1;
      out << mapgen::form_line(path, v.match, v.mask, spec, {arch_name, arch_name}, record && first && !split) << '\n';
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: decode_map_gen <map source> <decode.map>\n");
    return 1;
  }
  const std::string path = argv[1];
  const mapgen::MapSource source = mapgen::read_map_source(path);
  opc_init();
  std::ofstream out(argv[2]);
  if (!out) {
    std::fprintf(stderr, "decode_map_gen: cannot write %s\n", argv[2]);
    return 1;
  }
  out << "# decode.map: generated from data/decode_map.txt by decode_map_gen; edit the source, not this file.\n";
  for (const mapgen::Rule& r : source.rules)
    if (r.kind == mapgen::Rule::Entry) write_entries(out, path, r, {r.match, r.mask}, r.arch_name, false);

  std::map<std::string, std::uint16_t> by_name;
  for (std::uint16_t i = 1; i < 1890; ++i)
    if (opc_is_in_ISA(kIsa64, i)) by_name[opc_name(kIsa64, i)] = i;
  std::set<Pattern> written;
  std::set<std::uint16_t> done;
  auto emit = [&](std::uint16_t i) {
    if (!done.insert(i).second) return;
    const std::string name = opc_name(kIsa64, i);
    const mapgen::Rule* rule = rule_for(source, name);
    if (!rule) mapgen::fail(path, 0, "no rule names the form " + name);
    if (rule->kind == mapgen::Rule::Skip) return;
    for (const Pattern& p : slot_patterns(pattern_of(i))) {
      if (!written.insert(p).second) continue;
      write_entries(out, path, *rule, p, name, opc_does_record(i) != 0);
    }
  };
  for (std::uint16_t i = 1; i < 1890; ++i) {
    if (!opc_is_in_ISA(kIsa64, i)) continue;
    // Record forms go before their base forms.
    const auto record = by_name.find(std::string(opc_name(kIsa64, i)) + ".");
    if (record != by_name.end()) emit(record->second);
    emit(i);
  }
  out << "END of the instruction forms; the microcode groups follow.\n";
  for (const mapgen::GroupSpec& g : source.groups)
    for (std::size_t k = 0; k < g.iops.size(); ++k)
      out << mapgen::iop_line(path, g.iops[k], k == 0 ? g.name : std::string(), k + 1 == g.iops.size()) << '\n';
  return out ? 0 : 1;
}
