// Mnemonics, memberships and the mnemonic hash.
#include <cstdio>
#include <cstring>

#include "decode/opcode/opcode.hpp"
#include "decode/opcode/strhash.hpp"
#include "decode/opcode/tables.hpp"

namespace {

constexpr std::uint32_t kNameHashBuckets = 8192;
strhash_table* name_hash = nullptr;
// Set by opc_init; the hash is built at the first lookup after it, since a
// run of the model looks no mnemonic up.
bool name_hash_due = false;

bool is_known(const char* name, const char* known) {
  return name == known || (name[0] == known[0] && std::strcmp(name, known) == 0);
}
bool is_illegal(const char* name) { return name[0] == 'I' && name[1] == 'L' && name[2] == 'L' && name[3] == '\0'; }

}  // namespace

const char* opc_name(std::int32_t isa, std::uint16_t index) { return opc_tables::mnemonics[index][isa]; }
const char* opc_ppc_name(std::uint16_t index) { return opc_name(1, index); }
const char* opc_ppc32_name(std::uint16_t index) { return opc_name(2, index); }
const char* opc_selk_name(std::uint16_t index) { return opc_name(4, index); }
const char* opc_irlo_name(std::uint16_t index) { return opc_name(5, index); }
const char* opc_irlo2_name(std::uint16_t index) { return opc_name(6, index); }
const char* opc_talum_name(std::uint16_t index) { return opc_name(7, index); }

int opc_is_in_ISA(std::int32_t isa, std::uint16_t index) { return opc_tables::membership[index][isa] != 0 ? 1 : 0; }
int opc_is_in_ISA_typed(std::int32_t isa, std::uint16_t index) { return opc_tables::membership[index][isa]; }

namespace {

void build_name_hash() {
  name_hash = make_strhash(kNameHashBuckets);
  if (name_hash == nullptr) {
    std::fprintf(stderr, "out of memory trying to build name hash table\n");
    std::fprintf(stderr, "The call was make_strhash(%u);\n", kNameHashBuckets);
    return;
  }
  // A name keeps the first index that carries it. The ISA types of an index
  // mostly share its name, so the last name known to be in the table is
  // passed over without a search.
  const char* known = "";
  for (int index = 1; index < opc_tables::kIndexCount; ++index)
    for (int isa = 0; isa < opc_tables::kIsaTypes; ++isa) {
      const char* name = opc_tables::mnemonics[index][isa];
      if (name == nullptr || name[0] == '\0' || is_known(name, known) || is_illegal(name)) continue;
      if (add_strhash(name_hash, name, index) != 0)
        known = name;
      else
        std::fprintf(stderr, "out of memory trying to add entry to name hash table\n");
    }
}

}  // namespace

void opc_name_hash_init() { name_hash_due = true; }

std::uint16_t opc_index_for_name(const char* name) {
  if (name_hash_due) {
    name_hash_due = false;
    build_name_hash();
  }
  if (name_hash == nullptr) return 0;
  return static_cast<std::uint16_t>(get_strhash(name_hash, name));
}
