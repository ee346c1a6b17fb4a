// Every reachable form against the register-usage vectors, save the forms an
// overlay names, which must give their overlay row's rule.
#include <random>
#include <vector>

#include "decode/usage/rule_eval.hpp"
#include "decode/usedef/gen/rule_files.hpp"
#include "tests/decode/usedef/usedef_fixture.hpp"

namespace usedef_test {
namespace {

// The rules as the generator reads them, evaluated straight from their rows.
class Rows {
 public:
  Rows()
      : files_(usedefgen::read_use_def_rules({"decode/usage/rules.txt", "decode/usedef/xer_codes.txt",
                                              "decode/usedef/use_def.txt", "decode/usedef/full_use_def.txt"})) {
    for (const auto& table : files_.rules.tables) groups_.push_back(table.entries.data());
  }

  const usedefgen::UseDefRules& files() const { return files_; }

  // The use and def vectors of the row that `map` gives the word's index.
  Vectors of(const usagegen::RuleMap& map, std::uint32_t word) const {
    const usagegen::Row& row = files_.rules.rows[map.rule_of[opc_decode_index(word)]];
    return {evaluate(row.read, word), evaluate(row.written, word), {}};
  }

 private:
  V evaluate(const usagegen::Vector& vector, std::uint32_t word) const {
    usage_tables::VectorRule rule{{}, 0, static_cast<std::uint16_t>(vector.terms.size())};
    for (int w = 0; w < usage_tables::kWords; ++w) rule.fixed[w] = vector.fixed[w];
    std::uint32_t v[usage_tables::kWords];
    usage_tables::evaluate(rule, vector.terms.data(), groups_.data(), word, v);
    return as_v(v);
  }

  usedefgen::UseDefRules files_;
  std::vector<const std::uint32_t*> groups_;
};

TEST_F(UseDef, EveryFormGivesTheUsageVectorsOrItsOverlayRule) {
  const Rows rows;
  const auto& [rules, use_def_map, full_map] = rows.files();
  std::mt19937 random(20261231);
  for (std::uint16_t index = 1; index < opc_tables::kIndexCount && !HasFailure(); ++index) {
    const std::uint32_t fixed = opc_tables::fixed_words[index];
    if (opc_decode_index(fixed) != index) continue;  // a form no word reaches
    const std::uint32_t free = operand_bits(index);
    for (int trial = 0; trial < 24; ++trial) {
      const std::uint32_t word = fixed ^ (trial == 0 ? free : random() & free);
      if (opc_decode_index(word) != index) continue;
      SCOPED_TRACE(testing::Message() << opc_name(0, index) << std::hex << " word 0x" << word);
      const Vectors usage = {usage_test::read_of(word), usage_test::written_of(word), {}};
      const Vectors use_def = use_def_of(word), full = full_of(word);

      const Vectors want_use_def = use_def_map.overlaid[index] ? rows.of(use_def_map, word) : usage;
      EXPECT_EQ(use_def.use, want_use_def.use);
      EXPECT_EQ(use_def.def, want_use_def.def);
      const Vectors want_full = full_map.overlaid[index] ? rows.of(full_map, word) : usage;
      EXPECT_EQ(full.use, want_full.use);
      EXPECT_EQ(full.def, want_full.def);
      EXPECT_EQ(full.full, either(full.use, full.def));
    }
  }
}

}  // namespace
}  // namespace usedef_test
