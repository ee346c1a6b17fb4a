// The frame of opc_usevecs and opc_setvecs: decode the word, evaluate the rule
// of its index into seven words, store them.
#include "decode/usage/usage.hpp"

#include "decode/opcode/opcode.hpp"
#include "decode/usage/rule_eval.hpp"

namespace {

using usage_tables::VectorRule;
using usage_tables::kWords;

void fill(const VectorRule usage_tables::Rule::*which, std::uint32_t word, std::uint32_t* vec) {
  std::uint32_t v[kWords] = {};
  const std::uint16_t index = opc_decode_index(word);
  if (index < usage_tables::kIndexCount)
    usage_tables::evaluate(usage_tables::rules[usage_tables::rule_of[index]].*which, usage_tables::terms,
                           usage_tables::group_tables, word, v);
  for (int w = 0; w < kWords; ++w) vec[w] = v[w];
}

}  // namespace

void opc_usevecs(std::uint32_t word, std::uint32_t* vec) { fill(&usage_tables::Rule::read, word, vec); }

void opc_setvecs(std::uint32_t word, std::uint32_t* vec) { fill(&usage_tables::Rule::written, word, vec); }
