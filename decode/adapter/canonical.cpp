// Canonical instruction images selected by the first token of an iop name.
#include <cstring>

#include "decode/adapter/expansion.hpp"

namespace {

constexpr struct {
  const char* name;
  std::uint32_t iword;
  std::int32_t op_code;
} kCanonical[] = {
    {"addi", 0x38000000, 14},   {"add", 0x7c000214, 31},    {"addc", 0x7c000014, 31},   {"addze", 0x7c000194, 31},
    {"extsb", 0x7c000774, 31},  {"extsh", 0x7c000734, 31},  {"extsw", 0x7c0007b4, 31},  {"cmpxi", 0x2c000000, 11},
    {"rldic", 0x78000008, 30},  {"rldicl", 0x78000000, 30}, {"rldicr", 0x78000004, 30}, {"rldimi", 0x7800000c, 30},
    {"wi", 0x7800000c, 30},     {"rlwinm", 0x54000000, 21}, {"sradi", 0x7c000674, 31},  {"srawi", 0x7c000670, 31},
};

}  // namespace

void apply_canonical_image(instr_struct_type* iop, const std::string& name) {
  const std::string token = name.substr(0, name.find('_'));
  for (const auto& c : kCanonical)
    if (token == c.name) {
      iop->iword = c.iword;
      iop->op_code = c.op_code;
      iop->ext_op = get_extended(c.iword);
      return;
    }
}
