// The two name tables that the parameter file fills: block names with their
// structure type, and structure names with their instance. The newest entry
// of a name wins in the lookups (lookup_Ttype, lookup_Tvar in parm_file.hpp).
#pragma once

#include <vector>

namespace kernel {

struct BlockName {
  const char* name;
  int type;  // 0 for the block "global"
};

// Adds an entry; it becomes the newest of its name. The text is copied.
const BlockName& add_block_name(const char* name, int type);
void add_structure_name(const char* name, void* user);

void forget_names();

// A structure the parameter file named, under the newest use of its name.
struct NamedStructure {
  const char* name;
  void* user;
};
// Every named structure whose name no later structure line took over, oldest first.
std::vector<NamedStructure> named_structures();
// The name of the structure in the file (its newest name); null when it has none.
const char* structure_name(const void* user);
// The newest block of the structure type; null when the file declares none.
const char* block_name_of_type(int type);

}  // namespace kernel
