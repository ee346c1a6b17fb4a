#include "decode/usage/gen/resources.hpp"

#include "decode/opcode/opcode.hpp"

namespace usagegen {

namespace {

// The vector bit of each range of resource codes; the codes of a range with a
// companion always bring the companion's bit along.
struct CodeRange {
  int first, last;
  int word;
  int first_bit;
  const char* companion;
};
constexpr CodeRange kPlacement[] = {
    {1, 21, 3, 1, nullptr},       // special registers ctr .. SR0_15
    {22, 31, 4, 0, "xer"},        // XER fields dc .. bcmp
    {32, 39, 2, 0, nullptr},      // CR fields
    {248, 251, 4, 10, "fpscr"},   // floating-point status groups
};
constexpr const CodeRange& kXerFields = kPlacement[1];

}  // namespace

int resource_code(std::string_view name) {
  for (int code = 0; code < 256; ++code)
    if (name == opc_resource_names[code]) return code;
  return -1;
}

std::vector<Placed> resource_bits(std::string_view name) {
  const int code = resource_code(name);
  for (const auto& range : kPlacement) {
    if (code < range.first || code > range.last) continue;
    std::vector<Placed> placed{{range.word, 1u << (range.first_bit + code - range.first)}};
    if (range.companion) {
      const auto companion = resource_bits(range.companion);
      placed.insert(placed.end(), companion.begin(), companion.end());
    }
    return placed;
  }
  return {};
}

int first_xer_field_code() { return kXerFields.first; }

std::uint32_t all_xer_fields_bits() {
  const int count = kXerFields.last - kXerFields.first + 1;
  return ((1u << count) - 1) << kXerFields.first_bit;
}

}  // namespace usagegen
