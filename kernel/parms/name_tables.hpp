// The two name tables that the parameter file fills: block names with their
// structure type, and structure names with their instance. The newest entry
// of a name wins in the lookups (lookup_Ttype, lookup_Tvar in parm_file.hpp).
#pragma once

namespace kernel {

struct BlockName {
  const char* name;
  int type;  // 0 for the block "global"
};

// Adds an entry; it becomes the newest of its name. The text is copied.
const BlockName& add_block_name(const char* name, int type);
void add_structure_name(const char* name, void* user);

void forget_names();

}  // namespace kernel
