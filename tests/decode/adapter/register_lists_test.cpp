// The register lists the model receives against the usage vectors: every form
// of the 64-bit instruction set, with operand values that exercise each
// register field and each BO class, goes through the shipped decode map and
// the adapter (cracking and microcode included), and what its internal
// operations read and write must equal opc_usevecs/opc_setvecs of the word,
// up to the differences listed, with their reasons, in
// testdata/decode/register_list_differences.txt.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decode/adapter/decode.hpp"
#include "decode/opcode/opcode.hpp"
#include "decode/usage/usage.hpp"
#include "tests/decode/adapter/adapter_fixture.hpp"

namespace {

using Labels = std::set<std::string>;

std::string numbered(const char* name, int n) { return name + std::to_string(n); }

// A register of the model's numbering as a label shared with the usage vectors.
std::string model_label(int r) {
  if (r >= 0 && r < 32) return numbered("r", r);
  if (r >= 100 && r < 132) return numbered("f", r - 100);
  if (r >= 132 && r < 164) return numbered("v", r - 132);  // VSX 32-63 are the vector registers
  if (r >= 800 && r < 832) return numbered("v", r - 800);
  if (r >= 200 && r < 208) return numbered("cr", r - 200);
  switch (r) {
    case 300: return "lr";
    case 301: return "ctr";
    case 400: return "xer";
    case 401: return "xer.ca";
    case 402: return "xer.count";
    case 403: return "xer.so";
    case 500: return "fpscr";
    default: break;
  }
  if (r >= 600 && r < 700) return "spr";
  return numbered("#", r);
}

// The model's XER registers: the XER fields of the usage vectors by group.
std::string xer_group(const std::string& field) {
  if (field == "so" || field == "ov") return "xer.so";
  if (field == "ca" || field == "oc") return "xer.ca";
  if (field == "fxcc") return "xer";
  return "xer.count";  // tgcc ds bcnt bcmp dc
}

// The labels of a usage vector. The model keeps the VSX registers 0-31 in the
// floating-point registers, the FPSCR as one register and every special
// register other than LR, CTR, XER and FPSCR as a special register.
Labels usage_labels(const std::uint32_t* v) {
  Labels out;
  constexpr int kXerFieldCode = 22;
  for (int n = 0; n < 32; ++n) {
    if (v[0] >> n & 1) out.insert(numbered("r", n));
    if ((v[1] | v[6]) >> n & 1) out.insert(numbered("f", n));
    if (v[5] >> n & 1) out.insert(numbered("v", n));
    if (n < 8 && (v[2] >> n & 1)) out.insert(numbered("cr", n));
    if (v[3] >> n & 1) {
      const std::string r = opc_resource_names[n];
      if (r == "ctr" || r == "lr" || r == "fpscr") out.insert(r);
      else if (r != "xer") out.insert("spr");  // an XER field brings the xer bit along
    }
    if (n < 10 && (v[4] >> n & 1)) out.insert(xer_group(opc_resource_names[kXerFieldCode + n]));
    if (n >= 10 && n < 14 && (v[4] >> n & 1)) out.insert("fpscr");
  }
  return out;
}

// What one traced instruction's internal operations read and write; a read
// of a register that an earlier operation of the same instruction wrote is
// internal and left out.
struct Lists {
  Labels reads, writes;
  void add(const instr_struct_type& op) {
    for (int s = 0; s < op.num_sources; ++s)
      if (const std::string l = model_label(op.sources[s]); !writes.count(l)) reads.insert(l);
    for (int d = 0; d < op.num_dests; ++d) writes.insert(model_label(op.dests[d]));
  }
};

// Every traced instruction's lists, read through the adapter with `flags`.
std::vector<Lists> lists_of(const std::vector<std::uint32_t>& words, int flags) {
  std::vector<ZARAVI_RECORD> records;
  for (std::uint32_t w : words) records.push_back(with_data(w, 0x20000));
  zaravi_workload_handle_type* wh = open_trace("register_lists", records);
  std::vector<Lists> out;
  auto op = std::make_unique<instr_struct_type>();
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  while (next_instruction(wh, op.get(), flags, 0) == 0) {
    // A whole instruction, or the first operation of its expansion, starts a new one.
    if (op->sequence <= 1) out.emplace_back();
    out.back().add(*op);
  }
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return out;
}

bool glob_match(const char* p, const char* t) {
  if (*p == '\0') return *t == '\0';
  if (*p == '*') return glob_match(p + 1, t) || (*t != '\0' && glob_match(p, t + 1));
  return *t != '\0' && (*p == '?' || *p == *t) && glob_match(p + 1, t + 1);
}

// One difference of the data file: on which forms and side, which signed
// register class ("+": the model names it and the usage vectors do not, "-":
// the other way round), and for which words.
struct Allowed {
  std::vector<std::string> forms;
  bool write = false;
  std::set<std::string> classes;
  std::uint32_t match = 0, mask = 0;
  int line = 0;
  int used = 0;
};

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string p; std::getline(in, p, sep);)
    if (!p.empty()) parts.push_back(p);
  return parts;
}

// Lines: <forms> <read|write> <+class,-class,...> [word <match>/<mask>] : <reason>
std::vector<Allowed> read_allowed(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<Allowed> out;
  int number = 0;
  for (std::string text; std::getline(in, text);) {
    ++number;
    if (text.empty() || text[0] == '#') continue;
    const std::size_t colon = text.find(':');
    std::istringstream words(text.substr(0, colon));
    std::string forms, side, classes, word, pattern;
    words >> forms >> side >> classes >> word >> pattern;
    Allowed a;
    a.line = number;
    a.forms = split(forms, ',');
    a.write = side == "write";
    for (const std::string& c : split(classes, ',')) a.classes.insert(c);
    if (word == "word") {
      const std::vector<std::string> mm = split(pattern, '/');
      a.match = static_cast<std::uint32_t>(std::stoul(mm.at(0), nullptr, 16));
      a.mask = static_cast<std::uint32_t>(std::stoul(mm.at(1), nullptr, 16));
    }
    EXPECT_TRUE(colon != std::string::npos && (side == "read" || side == "write") && !a.classes.empty() &&
                (word.empty() || word == "word"))
        << path << ":" << number << ": not a difference line";
    EXPECT_GT(text.size(), colon + 2) << path << ":" << number << ": a difference needs its reason";
    out.push_back(a);
  }
  return out;
}

std::string register_class(const std::string& label) {
  const std::size_t end = label.find_last_not_of("0123456789");
  return label.substr(0, end + 1);
}

// The signed classes by which the model's labels differ from the usage vectors'.
std::set<std::string> differences(Labels model, Labels usage) {
  // The whole XER (400) stands for any of its groups.
  if (model.count("xer")) {
    bool any = false;
    for (auto it = usage.begin(); it != usage.end();)
      if (it->rfind("xer", 0) == 0) {
        any = true;
        it = usage.erase(it);
      } else {
        ++it;
      }
    if (any) model.erase("xer");
  }
  std::set<std::string> out;
  for (const std::string& l : model)
    if (!usage.count(l)) out.insert("+" + register_class(l));
  for (const std::string& l : usage)
    if (!model.count(l)) out.insert("-" + register_class(l));
  return out;
}

class RegisterLists : public testing::Test {
 protected:
  // Checks every word against its usage vectors; every difference must be listed.
  void check(const std::vector<std::uint32_t>& words, int flags) {
    const std::vector<Lists> lists = lists_of(words, flags);
    ASSERT_EQ(lists.size(), words.size());
    for (std::size_t k = 0; k < words.size(); ++k) {
      std::uint32_t use[7], set[7];
      opc_usevecs(words[k], use);
      opc_setvecs(words[k], set);
      const char* name = opc_name(1, opc_decode_index(words[k]));
      const std::pair<bool, std::set<std::string>> sides[] = {
          {false, differences(lists[k].reads, usage_labels(use))},
          {true, differences(lists[k].writes, usage_labels(set))}};
      for (const auto& [write, diffs] : sides)
        for (const std::string& d : diffs)
          if (!allowed(name, words[k], write, d))
            ADD_FAILURE() << name << " " << std::hex << words[k] << (write ? " write " : " read ") << d;
    }
  }

  // Every listed difference still occurs.
  void expect_every_line_used() const {
    for (const Allowed& a : allowed_)
      EXPECT_GT(a.used, 0) << "register_list_differences.txt:" << a.line << " matches no difference";
  }

  // Operand values: distinct registers in every field, RA 0, the VSX
  // registers above 31, single FXM fields, SPR 1, 8, 9 and the time base,
  // and BO of every class (0 and 128: CTR and CR; 4, 5, 7: CR only; 16: CTR
  // only; 20, 30: neither).
  static std::vector<std::uint32_t> catalogue_words() {
    const std::int32_t values[][5] = {{5, 9, 13, 17, 21}, {30, 0, 31, 1, 3}, {39, 43, 51, 55, 2},
                                      {16, 8, 1, 2, 4},   {4, 9, 2, 24, 6},  {0, 9, 12, 3, 7},
                                      {20, 9, 40, 60, 1}, {128, 3, 7, 11, 13}, {7, 1, 2, 3, 5},
                                      {6, 268, 14, 18, 22}, {3, 0, 0, 5, 6}};
    std::vector<std::uint32_t> words;
    for (std::uint16_t i = 1; i < 1890; ++i) {
      if (!opc_is_in_ISA(1, i)) continue;
      // A form whose decode position another form takes over has no word of its own.
      const std::int32_t zeros[5] = {};
      const std::uint32_t base = opc_form_iword_from_index_and_operands(i, zeros);
      if (opc_decode_index(base) != i) continue;
      // The operands in their places, and the values in the register fields
      // (for forms without an operand layout); the bits that tell the form
      // apart stay as the form has them.
      std::uint32_t fixed = 0;
      for (std::uint32_t bit = 1; bit != 0; bit <<= 1)
        if (opc_decode_index(base ^ bit) != i) fixed |= bit;
      std::set<std::uint32_t> legal, other;
      for (const auto& v : values) {
        const std::uint32_t fields = (v[0] & 31u) << 21 | (v[1] & 31u) << 16 | (v[2] & 31u) << 11 | (v[3] & 31u) << 6;
        for (const std::uint32_t w : {opc_form_iword_from_index_and_operands(i, v), base | (fields & ~fixed)})
          if (opc_decode_index(w) == i) (opc_legal(w) ? legal : other).insert(w);
      }
      // A form that the legality rules never allow is walked as it decodes.
      const std::set<std::uint32_t>& walked = legal.empty() ? other : legal;
      words.insert(words.end(), walked.begin(), walked.end());
    }
    return words;
  }

 private:
  bool allowed(const char* name, std::uint32_t word, bool write, const std::string& d) {
    for (Allowed& a : allowed_) {
      if (a.write != write || !a.classes.count(d) || (word & a.mask) != a.match) continue;
      for (const std::string& g : a.forms)
        if (glob_match(g.c_str(), name)) {
          ++a.used;
          return true;
        }
    }
    return false;
  }

  static inline std::vector<Allowed> allowed_ =
      read_allowed(CORVANE_TESTDATA "/decode/register_list_differences.txt");
};

// The catalogue walk, then the one-field CR moves (bit 11 set with one FXM
// field, and a one-field mtcrf as the model reads it with condense_mtcrf on).
TEST_F(RegisterLists, EveryFormAgreesWithItsUsageVectors) {
  check(catalogue_words(), adapter_flag::kExpand);

  std::vector<std::uint32_t> one_field;
  for (int field = 0; field < 8; ++field) {
    const std::uint32_t fxm = 0x80000u >> field;
    one_field.push_back(0x7C100026 | 5 << 21 | fxm);  // mfocrf r5
    one_field.push_back(0x7C100120 | 9 << 21 | fxm);  // mtocrf r9
    one_field.push_back(0x7C000120 | 9 << 21 | fxm);  // mtcrf r9 with one field
  }
  check(one_field, adapter_flag::kExpand | adapter_flag::kOneFieldMtcrf);
  expect_every_line_used();
}

}  // namespace
