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
  kernel::Registration kind;
  kernel::MethodSlot* slot;  // kept equal to fn (and the method's plain body and start) when given
};

// What a call by slot needs of the entry: a body start only for a method run
// by run_method on its own record.
kernel::MethodSlot slot_of(const Entry& e) {
  return {e.fn, e.info->plain, e.fn == e.info->entry ? e.info->start : nullptr};
}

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

[[noreturn]] void defined_twice(std::int64_t owner, const char* registry_name) {
  char message[160];
  std::snprintf(message, sizeof message, "model method %s::%s is defined twice", kTypeNames[owner], registry_name);
  error(message);
}

// Settles a second registration of a name: true when the new one stands.
bool replaces(const Entry& old, kernel::Registration kind, std::int64_t owner) {
  using kernel::Registration;
  if (kind == old.kind) defined_twice(owner, old.info->registry_name);
  return kind == Registration::TestOnly || (kind == Registration::Built && old.kind == Registration::Placeholder);
}

}  // namespace

namespace kernel {

const char* type_name(std::int64_t id) { return id >= 1 && id <= kTypeCount ? kTypeNames[id] : nullptr; }

void register_method(MethodInfo& info, MethodFn fn, std::int64_t owner_type, const char* method,
                     std::int64_t agent_type, std::int32_t serial, std::int32_t line, Registration kind,
                     MethodSlot* slot) {
  const char* agent_name = type_name(agent_type);
  if (!type_name(owner_type) || !agent_name) error("Method registered on an unknown type");
  int n = std::snprintf(info.registry_name, sizeof info.registry_name, "%s_%s", method, agent_name);
  if (n < 0 || n >= static_cast<int>(sizeof info.registry_name)) error("Method name too long");
  info.owner_type = owner_type;
  info.agent_type = agent_type;
  info.serial = serial;
  info.line = line;
  const Entry entry{&info, fn, kind, slot};
  for (Entry& e : methods_of(owner_type)) {
    if (std::strcmp(e.info->registry_name, info.registry_name) != 0) continue;
    if (replaces(e, kind, owner_type)) e = entry;
    if (e.slot) *e.slot = slot_of(e);
    return;
  }
  methods_of(owner_type).push_back(entry);
  if (slot) *slot = slot_of(entry);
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
