// Every reachable form of both functions against a table of its own, written
// form by form in token notation apart from the generator's rule files
// (testdata/decode/usedef/*_forms.txt), over random and edge field values.
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/decode/usedef/usedef_fixture.hpp"

namespace usedef_test {
namespace {

// The fields of a word, by the names the table uses.
struct Fields {
  explicit Fields(std::uint32_t w)
      : rt(w >> 21 & 31),
        ra(w >> 16 & 31),
        rb(w >> 11 & 31),
        rc(w >> 6 & 31),
        bf(w >> 23 & 7),
        bfa(w >> 18 & 7),
        flm(w >> 17 & 0xff),
        fxm(w >> 12 & 0xff),
        spr(rb * 32 + ra),
        xfs(w >> 7 & 15),
        cx(w >> 3 & 1),
        ax(w >> 2 & 1),
        bx(w >> 1 & 1),
        tx(w & 1),
        bo0(w >> 25 & 1),
        bo2(w >> 23 & 1) {}
  std::uint32_t rt, ra, rb, rc, bf, bfa, flm, fxm, spr, xfs, cx, ax, bx, tx, bo0, bo2;
};

// Special-word bits by resource code, sub-field word bits by name.
const std::map<std::string, int> kSpecial = {
    {"ctr", 1},   {"xer", 2},  {"lr", 3},    {"fpscr", 4}, {"mq", 5},      {"dsisr", 6}, {"dar", 7},   {"rtcu", 8},
    {"rtcl", 9},  {"dec", 10}, {"sdr0", 11}, {"sdr1", 12}, {"sdr2", 13},   {"srr0", 14}, {"srr1", 15}, {"srr2", 16},
    {"srr3", 17}, {"msr", 18}, {"tb", 19},   {"tbu", 20},  {"SR0_15", 21}, {"dc", 22}};
const std::map<std::string, int> kSubField = {{"so", 1},    {"ov", 2},    {"ca", 3},      {"oc", 4},   {"fxcc", 5},
                                              {"ds", 6},    {"tgcc", 7},  {"bcnt", 8},    {"bcmp", 9}, {"enr", 10},
                                              {"fpcc", 11}, {"frfi", 12}, {"fpexcpt", 13}};

// The special-resource table by SPR number, and the XER-field table.
std::uint32_t spr_entry(std::uint32_t spr) {
  static const std::map<std::uint32_t, std::uint32_t> entries = {{0, 0x20},   {4, 0x100},   {5, 0x200},   {8, 0x8},
                                                                 {9, 0x2},    {18, 0x40},   {19, 0x80},   {20, 0x100},
                                                                 {21, 0x200}, {22, 0x1000}, {26, 0x4000}, {27, 0x8000}};
  const auto it = entries.find(spr);
  return it == entries.end() ? 0 : it->second;
}

std::uint32_t xer_field_entry(std::uint32_t xfs) {
  if (xfs <= 3) return 1u << (23 + xfs);
  if (xfs <= 7) return 1u << 27;
  if (xfs == 8) return 1u << 28;
  if (xfs <= 11) return 1u << 29;
  return 0;
}

// FPSCR status groups (sub-field word) of FPSCR field k for each move, and
// of FPSCR bit n for mtfsb0 and mtfsb1.
constexpr std::uint32_t kExcpt = 0x2000, kFrfi = 0x1000, kFpcc = 0x800, kEnr = 0x400;
constexpr std::uint32_t kMcrfsField[8] = {kExcpt, kExcpt, kExcpt, kExcpt | kFrfi, kFpcc, kExcpt | kEnr, kEnr, kEnr};
constexpr std::uint32_t kMtfsfField[8] = {kExcpt, kExcpt, kExcpt, kExcpt | kFrfi, kFpcc, kExcpt, kEnr, kEnr};
constexpr std::uint32_t kMtfsfiField[8] = {kExcpt, kExcpt, kExcpt, kExcpt | kFrfi, 0, kExcpt, 0, 0};

std::uint32_t fpscr_bit_group(std::uint32_t n) {
  if (n <= 12) return kExcpt;
  if (n <= 15) return kFrfi;
  if (n <= 19) return kFpcc;
  if (n == 20) return kEnr;
  if (n <= 23) return kExcpt;
  return kEnr;
}

std::uint32_t reversed_byte(std::uint32_t v) {
  std::uint32_t r = 0;
  for (int k = 0; k < 8; ++k)
    if (v >> k & 1) r |= 1u << (7 - k);
  return r;
}

// The string registers: n = (NB + 3) / 4, eight for NB = 0.
std::uint32_t string_mask(std::uint32_t nb) { return nb == 0 ? 0xff : (1u << ((nb + 3) >> 2)) - 1; }

// The bits of one token as a function of the word's fields.
using Token = std::function<void(const Fields&, std::uint32_t*)>;

Token unknown(const std::string& token) {
  ADD_FAILURE() << "unknown token " << token;
  return [](const Fields&, std::uint32_t*) {};
}

// A token of one field: `field` picks its value, `bits` the bits it sets.
Token of_field(const std::string& token, const std::string& name, int word, std::uint32_t (*bits)(std::uint32_t)) {
  std::uint32_t Fields::*field = name == "RT"   ? &Fields::rt
                                 : name == "RA" ? &Fields::ra
                                 : name == "RB" ? &Fields::rb
                                 : name == "RC" ? &Fields::rc
                                                : nullptr;
  if (field == nullptr) return unknown(token);
  return [=](const Fields& f, std::uint32_t* v) { v[word] |= bits(f.*field); };
}

std::uint32_t bit(std::uint32_t n) { return 1u << n; }
std::uint32_t next_bit(std::uint32_t n) { return 1u << ((n + 1) % 32); }

Token vsx_token(const std::string& token, const std::string& arg) {
  const std::map<std::string, std::uint32_t Fields::*> fields = {
      {"RT,TX", &Fields::rt}, {"RA,AX", &Fields::ra}, {"RB,BX", &Fields::rb}, {"RC,CX", &Fields::rc}};
  const std::map<std::string, std::uint32_t Fields::*> extensions = {
      {"RT,TX", &Fields::tx}, {"RA,AX", &Fields::ax}, {"RB,BX", &Fields::bx}, {"RC,CX", &Fields::cx}};
  if (!fields.count(arg)) return unknown(token);
  const auto field = fields.at(arg), extension = extensions.at(arg);
  return [=](const Fields& f, std::uint32_t* v) {
    const std::uint32_t n = 32 * (f.*extension) + f.*field;
    if (n <= 31) {
      v[1] |= 1u << n;
      v[6] |= 1u << n;
    } else {
      v[5] |= 1u << (n - 32);
    }
  };
}

Token compile_plain(const std::string& token) {
  const auto open = token.find('(');
  const std::string head = token.substr(0, open);
  const std::string arg = open == std::string::npos ? "" : token.substr(open + 1, token.size() - open - 2);
  if (open == std::string::npos) {
    std::uint32_t word = 0, value = 0;
    if (token == "CR0" || token == "CR1" || token == "CR6") {
      word = 2, value = 1u << (token[2] - '0');
    } else if (kSpecial.count(token)) {
      word = 3, value = 1u << kSpecial.at(token);
    } else if (kSubField.count(token)) {
      word = 4, value = 1u << kSubField.at(token);
    } else {
      return unknown(token);
    }
    return [=](const Fields&, std::uint32_t* v) { v[word] |= value; };
  }
  if (head == "GPR") {
    if (arg == "RA|0") return [](const Fields& f, std::uint32_t* v) { v[0] |= (1u << f.ra) & ~1u; };
    if (arg == "all") return [](const Fields&, std::uint32_t* v) { v[0] |= 0xffffffff; };
    if (arg == "all-but-RB") return [](const Fields& f, std::uint32_t* v) { v[0] |= ~(1u << f.rb); };
    if (arg == "RT..31") return [](const Fields& f, std::uint32_t* v) { v[0] |= 0xffffffffu << f.rt; };
    if (arg == "RT,NB") return [](const Fields& f, std::uint32_t* v) { v[0] |= string_mask(f.rb) << f.rt; };
    if (arg == "RT,NB,wrap")
      return [](const Fields& f, std::uint32_t* v) {
        const std::uint32_t m = string_mask(f.rb);
        v[0] |= m << f.rt | m >> ((32 - f.rt) % 32);
      };
    if (arg == "RT+1") return of_field(token, "RT", 0, next_bit);
    return of_field(token, arg, 0, bit);
  }
  if (head == "FPR") {
    if (arg.size() == 4 && arg.substr(2) == "+1") return of_field(token, arg.substr(0, 2), 1, next_bit);
    return of_field(token, arg, 1, bit);
  }
  if (head == "VR") return of_field(token, arg, 5, bit);
  if (head == "VSX") return vsx_token(token, arg);
  if (head == "CR") {
    if (arg == "BF") return [](const Fields& f, std::uint32_t* v) { v[2] |= 1u << f.bf; };
    if (arg == "BFA") return [](const Fields& f, std::uint32_t* v) { v[2] |= 1u << f.bfa; };
    if (arg == "all") return [](const Fields&, std::uint32_t* v) { v[2] |= 0xff; };
    if (arg == "FXM") return [](const Fields& f, std::uint32_t* v) { v[2] |= reversed_byte(f.fxm); };
    if (arg == "BI/4" || arg == "BA/4") return [](const Fields& f, std::uint32_t* v) { v[2] |= 1u << (f.ra >> 2); };
    if (arg == "BB/4") return [](const Fields& f, std::uint32_t* v) { v[2] |= 1u << (f.rb >> 2); };
    if (arg == "BT/4") return [](const Fields& f, std::uint32_t* v) { v[2] |= 1u << (f.rt >> 2); };
    return unknown(token);
  }
  if (token == "spr(SPR)")
    return [](const Fields& f, std::uint32_t* v) {
      if (f.spr == 1) {
        v[3] |= 1u << kSpecial.at("xer");
        v[4] |= 0xffc00000;
      } else {
        v[3] |= spr_entry(f.spr);
      }
    };
  if (token == "tbr(SPR)")
    return [](const Fields& f, std::uint32_t* v) { v[3] |= 1u << kSpecial.at(f.spr == 268 ? "tb" : "tbu"); };
  if (token == "xerfield(XFS)") return [](const Fields& f, std::uint32_t* v) { v[4] |= xer_field_entry(f.xfs); };
  if (token == "mcrfs(BFA)") return [](const Fields& f, std::uint32_t* v) { v[4] |= kMcrfsField[f.bfa]; };
  if (token == "mtfsfi(BF)") return [](const Fields& f, std::uint32_t* v) { v[4] |= kMtfsfiField[f.bf]; };
  if (token == "mtfsf(BF)") return [](const Fields& f, std::uint32_t* v) { v[4] |= kMtfsfField[f.bf]; };
  if (token == "mtfsf(FLM)")
    return [](const Fields& f, std::uint32_t* v) {
      for (int k = 0; k < 8; ++k)
        if (f.flm >> (7 - k) & 1) v[4] |= kMtfsfField[k];
    };
  if (token == "mtfsb(BT)") return [](const Fields& f, std::uint32_t* v) { v[4] |= fpscr_bit_group(f.rt); };
  return unknown(token);
}

// A token, with its condition on BO when it has one ("[BO_2=0]ctr").
Token compile(const std::string& token) {
  if (token.front() != '[') return compile_plain(token);
  const auto end = token.find(']');
  const std::string condition = token.substr(1, end - 1);
  const Token plain = compile_plain(token.substr(end + 1));
  if (condition == "BO_0=0")
    return [=](const Fields& f, std::uint32_t* v) {
      if (f.bo0 == 0) plain(f, v);
    };
  if (condition == "BO_2=0")
    return [=](const Fields& f, std::uint32_t* v) {
      if (f.bo2 == 0) plain(f, v);
    };
  if (condition == "BO_0=0|BO_2=0")
    return [=](const Fields& f, std::uint32_t* v) {
      if (f.bo0 == 0 || f.bo2 == 0) plain(f, v);
    };
  return unknown(token);
}

struct Rule {
  std::vector<Token> use, def;
  int line = 0;
};

std::vector<Token> tokens_of(const std::string& text);

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string t; in >> t;)
    if (t != "-") out.push_back(t);
  return out;
}

std::vector<Token> tokens_of(const std::string& text) {
  std::vector<Token> out;
  for (const std::string& t : words_of(text)) out.push_back(compile(t));
  return out;
}

// Reads "forms | use | def" lines (columns split at " | "); a form is a mnemonic or "stem_*", every
// suffix variant of the stem. Fails unless each index 1-1889 has one rule.
std::vector<const Rule*> read_table(const std::string& path, std::vector<Rule>& rules) {
  std::map<std::string, std::uint16_t> index_of;
  for (std::uint16_t i = 1; i < opc_tables::kIndexCount; ++i) index_of[opc_name(0, i)] = i;
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<std::pair<std::string, int>> forms_of_rule;
  std::string line;
  rules.reserve(512);
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    const auto bar1 = line.find(" | "), bar2 = line.find(" | ", bar1 + 1);
    EXPECT_NE(bar2, std::string::npos) << path << ":" << number;
    if (bar2 == std::string::npos) continue;
    rules.push_back({tokens_of(line.substr(bar1 + 3, bar2 - bar1 - 3)), tokens_of(line.substr(bar2 + 3)), number});
    forms_of_rule.emplace_back(line.substr(0, bar1), number);
  }
  std::vector<const Rule*> rule_of(opc_tables::kIndexCount, nullptr);
  for (std::size_t r = 0; r < rules.size(); ++r) {
    for (const std::string& form : words_of(forms_of_rule[r].first)) {
      std::vector<std::uint16_t> indices;
      if (form.back() == '*') {
        const std::string stem = form.substr(0, form.size() - 1);
        for (const auto& [name, index] : index_of)
          if (name.compare(0, stem.size(), stem) == 0 && name.find_first_not_of("01", stem.size()) == std::string::npos)
            indices.push_back(index);
      } else if (index_of.count(form)) {
        indices.push_back(index_of.at(form));
      }
      EXPECT_FALSE(indices.empty()) << path << ":" << rules[r].line << ": no form " << form;
      for (const std::uint16_t index : indices) {
        EXPECT_EQ(rule_of[index], nullptr) << path << ":" << rules[r].line << ": " << form << " has two rules";
        rule_of[index] = &rules[r];
      }
    }
  }
  for (std::uint16_t i = 1; i < opc_tables::kIndexCount; ++i)
    EXPECT_NE(rule_of[i], nullptr) << path << ": no rule for " << opc_name(0, i);
  return rule_of;
}

V evaluate(const std::vector<Token>& tokens, std::uint32_t word) {
  const Fields f(word);
  std::uint32_t v[7] = {};
  for (const Token& t : tokens) t(f, v);
  return as_v(v);
}

// Words of every reachable form: random operand bits; each register field
// through all its values; the SPR numbers that the tables name, and others.
void check_every_form(const std::string& path, Vectors (*of)(std::uint32_t)) {
  std::vector<Rule> rules;
  const std::vector<const Rule*> rule_of = read_table(path, rules);
  std::mt19937 random(20261229);
  for (std::uint16_t index = 1; index < opc_tables::kIndexCount && !testing::Test::HasFailure(); ++index) {
    const std::uint32_t fixed = opc_tables::fixed_words[index];
    if (opc_decode_index(fixed) != index || rule_of[index] == nullptr) continue;  // no word reaches it
    const std::uint32_t free = operand_bits(index);
    std::set<std::uint32_t> words = {fixed, fixed ^ free};
    for (int trial = 0; trial < 32; ++trial) words.insert(fixed ^ (random() & free));
    auto with = [&](std::uint32_t field, std::uint32_t value) {
      if (field & free) words.insert(((fixed ^ (random() & free)) & ~(field & free)) | (value & field & free));
    };
    for (const int shift : {21, 16, 11, 6})
      for (std::uint32_t value = 0; value < 32; ++value) with(31u << shift, value << shift);
    for (const std::uint32_t spr : {0u, 1u, 4u, 8u, 9u, 18u, 22u, 25u, 26u, 27u, 268u, 269u, 287u, 1023u})
      with(0x3ffu << 11, spr_bits(spr));
    for (const std::uint32_t word : words) {
      if (opc_decode_index(word) != index) continue;
      const Vectors got = of(word);
      const V use = evaluate(rule_of[index]->use, word), def = evaluate(rule_of[index]->def, word);
      if (got.use == use && got.def == def) continue;
      SCOPED_TRACE(testing::Message() << path << ":" << rule_of[index]->line << " " << opc_name(0, index) << std::hex
                                      << " word 0x" << word);
      EXPECT_EQ(got.use, use);
      EXPECT_EQ(got.def, def);
    }
  }
}

TEST_F(UseDef, EveryFormOfTheUseDefFunctionFollowsItsFormTable) {
  check_every_form("testdata/decode/usedef/use_def_forms.txt", use_def_of);
}

TEST_F(UseDef, EveryFormOfTheFullFunctionFollowsItsFormTable) {
  check_every_form("testdata/decode/usedef/full_use_def_forms.txt", full_of);
}

}  // namespace
}  // namespace usedef_test
