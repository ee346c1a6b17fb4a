#include "kernel/parms/name_tables.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>

#include "kernel/parms/parm_file.hpp"
#include "kernel/structures.hpp"
#include "model/meta/lookup.hpp"

namespace kernel {

namespace {

struct Named {
  std::string name;
  BlockName block;  // blocks only
  void* user;       // structures only
};

// Oldest first; searched from the back. A deque keeps the entries in place,
// so a block handed out stays valid.
std::deque<Named> blocks;
std::deque<Named> structures;

const Named* newest(const std::deque<Named>& list, const char* name) {
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->name == name) return &*it;
  std::printf("Couldn't find dfn: %s\n", name);
  return nullptr;
}

}  // namespace

const BlockName& add_block_name(const char* name, int type) {
  Named& entry = blocks.emplace_back(Named{name, {nullptr, type}, nullptr});
  entry.block.name = entry.name.c_str();
  return entry.block;
}

void add_structure_name(const char* name, void* user) { structures.push_back(Named{name, {}, user}); }

std::vector<NamedStructure> named_structures() {
  std::vector<NamedStructure> found;
  for (auto it = structures.begin(); it != structures.end(); ++it) {
    const bool taken_over = std::any_of(std::next(it), structures.end(), [&](const Named& later) {
      return later.name == it->name;
    });
    if (!taken_over) found.push_back({it->name.c_str(), it->user});
  }
  return found;
}

const char* structure_name(const void* user) {
  for (auto it = structures.rbegin(); it != structures.rend(); ++it)
    if (it->user == user) return it->name.c_str();
  return nullptr;
}

const char* block_name_of_type(int type) {
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
    if (it->block.type == type) return it->name.c_str();
  return nullptr;
}

void forget_names() {
  blocks.clear();
  structures.clear();
}

}  // namespace kernel

int lookup_Ttype(const char* name) {
  const kernel::Named* entry = kernel::newest(kernel::blocks, name);
  return entry ? entry->block.type : 0;
}

void* lookup_Tvar(const char* name) {
  const kernel::Named* entry = kernel::newest(kernel::structures, name);
  return entry ? entry->user : nullptr;
}

int lookup_var_addr(Header* h, const char* path, void** address, std::int64_t* info, std::int32_t* kind) {
  std::int32_t offset = 0;
  if (lookup_var_offset_from_string_g(&path, h->type, &offset, info, kind) != 1) return 0;
  *address = reinterpret_cast<char*>(h) + offset;
  return 1;
}
