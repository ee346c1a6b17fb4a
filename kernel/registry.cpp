#include "kernel/registry.hpp"

#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/callbacks.hpp"
#include "kernel/fatal.hpp"
#include "kernel/method.hpp"
#include "kernel/types.hpp"

namespace {

struct Entry {
  const kernel::MethodInfo* info;
  MethodFn fn;
};

// Registered methods per owning type id; filled by static initialisers.
std::vector<Entry>& methods_of(std::int64_t owner) {
  static std::vector<Entry> by_owner[kernel::kTypeCount + 1];
  return by_owner[owner];
}

constexpr const char* kTypeNames[] = {
    nullptr,
#define CORVANE_TYPE_NAME(id, name) #name,
    CORVANE_STRUCTURE_TYPES(CORVANE_TYPE_NAME)
#undef CORVANE_TYPE_NAME
};

}  // namespace

namespace kernel {

const char* type_name(std::int64_t id) { return id >= 1 && id <= kTypeCount ? kTypeNames[id] : nullptr; }

void register_method(MethodInfo& info, MethodFn fn, std::int64_t owner_type, const char* method,
                     std::int64_t agent_type, std::int32_t serial, std::int32_t line) {
  const char* agent_name = type_name(agent_type);
  if (!type_name(owner_type) || !agent_name) error("Method registered on an unknown type");
  int n = std::snprintf(info.registry_name, sizeof info.registry_name, "%s_%s", method, agent_name);
  if (n < 0 || n >= static_cast<int>(sizeof info.registry_name)) error("Method name too long");
  for (const Entry& e : methods_of(owner_type))
    if (std::strcmp(e.info->registry_name, info.registry_name) == 0) error("Method registered twice");
  info.owner_type = owner_type;
  info.agent_type = agent_type;
  info.serial = serial;
  info.line = line;
  methods_of(owner_type).push_back({&info, fn});
}

}  // namespace kernel

MethodFn T_get_method(void* object, const char* agent_type, const char* method) {
  int code = !object ? 8 : !agent_type ? 13 : !method ? 14 : 0;
  if (code) {
    cb_code_runtime_error(code, 0);
    return nullptr;
  }
  char name[64];
  int n = std::snprintf(name, sizeof name, "%s_%s", method, agent_type);
  if (n < 0 || n >= static_cast<int>(sizeof name)) return nullptr;
  std::int64_t owner = header_of(object)->type;
  if (owner < 4 || owner > kernel::kTypeCount) return nullptr;
  for (const Entry& e : methods_of(owner))
    if (std::strcmp(e.info->registry_name, name) == 0) return e.fn;
  return nullptr;
}

int T_get_dfn_from_type(const char* name) {
  if (!name) return 0;
  for (int id = 1; id <= kernel::kTypeCount; ++id)
    if (std::strcmp(kTypeNames[id], name) == 0) return id;
  return 0;
}
