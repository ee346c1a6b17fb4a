// The frame of the combined use/def functions: decode the word, evaluate the
// use and def rules of its index into local words, store them.
#include "decode/usedef/usedef.hpp"

#include "decode/opcode/opcode.hpp"
#include "decode/usage/rule_eval.hpp"
#include "decode/usedef/rule_maps.hpp"

namespace {

using usage_tables::kWords;

// The use and def words of the word's rule in `rule_of`; zeros for a word of
// no form, whose index 0 has the empty rule.
void rule_vectors(const std::uint16_t* rule_of, std::uint32_t word, std::uint32_t* use, std::uint32_t* def) {
  const std::uint16_t index = opc_decode_index(word);
  const usedef_tables::Rule& rule = usedef_tables::rules[rule_of[index < usedef_tables::kIndexCount ? index : 0]];
  usage_tables::evaluate(rule.read, usedef_tables::terms, usedef_tables::group_tables, word, use);
  usage_tables::evaluate(rule.written, usedef_tables::terms, usedef_tables::group_tables, word, def);
}

}  // namespace

void opc_use_def_vecs(std::uint32_t word, std::uint32_t* use, std::uint32_t* def) {
  std::uint32_t u[kWords], d[kWords];
  rule_vectors(usedef_tables::use_def_rule_of, word, u, d);
  for (int w = 0; w < kWords; ++w) use[w] = u[w];
  for (int w = 0; w < kWords; ++w) def[w] = d[w];
}

void opc_full_use_def_vecs(std::uint32_t word, std::uint32_t* use, std::uint32_t* def, std::uint32_t* full) {
  std::uint32_t u[kWords], d[kWords];
  rule_vectors(usedef_tables::full_rule_of, word, u, d);
  for (int w = 0; w < kWords; ++w) use[w] = u[w];
  for (int w = 0; w < kWords; ++w) def[w] = d[w];
  for (int w = 0; w < kWords; ++w) full[w] = u[w] | d[w];
}
