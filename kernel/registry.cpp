#include "kernel/registry.hpp"

#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/callbacks.hpp"
#include "kernel/fatal.hpp"
#include "kernel/method.hpp"
#include "kernel/name_index.hpp"
#include "kernel/types.hpp"

namespace {

struct Entry {
  const kernel::MethodInfo* info;
  MethodFn fn;
  kernel::Registration kind;
  kernel::MethodSlot* slot;  // kept equal to fn (and the method's plain body and start) when given
};

// What a call or a transfer by slot needs of the entry: a body start and the
// record's known mark only for a method run by run_method on its own record.
kernel::MethodSlot slot_of(const Entry& e) {
  if (e.fn != e.info->entry) return {e.fn, e.info->plain};
  return {e.fn, e.info->plain, e.info->start, &e.info->known};
}

// The registered methods of one owning type, in order of registration, with
// an index of their registry names.
struct Owner {
  std::vector<Entry> methods;
  kernel::NameIndex names;

  // Whether the method at a position carries this registry name.
  auto named(const char* name) const {
    return [this, name](std::uint32_t m) { return std::strcmp(methods[m].info->registry_name, name) == 0; };
  }

  // The first method registered under this name, or null.
  Entry* find(const char* name, std::uint64_t hash) {
    const std::int64_t i = names.find(hash, named(name));
    return i < 0 ? nullptr : &methods[i];
  }

  void add(const Entry& e, std::uint64_t hash) {
    names.add(hash, static_cast<std::uint32_t>(methods.size()));
    methods.push_back(e);
  }
};

// Filled by static initialisers.
Owner* owners() {
  static Owner by_owner[kernel::kTypeCount + 1];
  return by_owner;
}

std::vector<Entry>& methods_of(std::int64_t owner) { return owners()[owner].methods; }

// A method record registered again renames its entries, which may sit under
// any owner: the indexes are built anew from the names the entries now carry.
void reindex() {
  for (std::int64_t id = 0; id <= kernel::kTypeCount; ++id) {
    Owner& o = owners()[id];
    o.names.clear();
    for (std::size_t m = 0; m < o.methods.size(); ++m) {
      const char* name = o.methods[m].info->registry_name;
      o.names.add_new(kernel::name_hash(name), static_cast<std::uint32_t>(m), o.named(name));
    }
  }
}

// Writes "<method>_<agent>" into the record's registry name: its length.
std::size_t set_registry_name(kernel::MethodInfo& info, const char* method, const char* agent_name) {
  const std::size_t m = std::strlen(method);
  const std::size_t a = std::strlen(agent_name);
  if (m + 1 + a >= sizeof info.registry_name) error("Method name too long");
  std::memcpy(info.registry_name, method, m);
  info.registry_name[m] = '_';
  std::memcpy(info.registry_name + m + 1, agent_name, a + 1);
  return m + 1 + a;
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

// 1 where the entry's slot holds a placeholder or a stand-in, else 0.
std::int32_t holds_unbuilt(const Entry& e) { return e.slot && e.kind != kernel::Registration::Built; }

// Settles a second registration of a name: true when the new one stands.
bool replaces(const Entry& old, kernel::Registration kind, std::int64_t owner) {
  using kernel::Registration;
  if (kind == old.kind) defined_twice(owner, old.info->registry_name);
  return kind == Registration::TestOnly || (kind == Registration::Built && old.kind == Registration::Placeholder);
}

}  // namespace

namespace kernel {

// Zero before any registration: constant-initialised, so static initialisers
// may register in any order.
std::int32_t detail::slots_not_built = 0;

const char* type_name(std::int64_t id) { return id >= 1 && id <= kTypeCount ? kTypeNames[id] : nullptr; }

void register_method(MethodInfo& info, MethodFn fn, std::int64_t owner_type, const char* method,
                     std::int64_t agent_type, std::int32_t serial, std::int32_t line, Registration kind,
                     MethodSlot* slot) {
  const char* agent_name = type_name(agent_type);
  if (!type_name(owner_type) || !agent_name) error("Method registered on an unknown type");
  const bool registered_before = info.registry_name[0] != '\0';
  const std::size_t length = set_registry_name(info, method, agent_name);
  if (registered_before) reindex();
  info.owner_type = owner_type;
  info.agent_type = agent_type;
  info.serial = serial;
  info.line = line;
  const Entry entry{&info, fn, kind, slot};
  Owner& owner = owners()[owner_type];
  const std::uint64_t hash = name_hash(info.registry_name, length);
  if (Entry* e = owner.find(info.registry_name, hash)) {
    const std::int32_t before = holds_unbuilt(*e);
    if (replaces(*e, kind, owner_type)) *e = entry;
    detail::slots_not_built += holds_unbuilt(*e) - before;
    if (e->slot) *e->slot = slot_of(*e);
    return;
  }
  owner.add(entry, hash);
  detail::slots_not_built += holds_unbuilt(entry);
  if (slot) *slot = slot_of(entry);
}

const char* method_name_of(MethodFn fn) {
  static char name[96];
  for (std::int64_t owner = 1; owner <= kTypeCount; ++owner)
    for (const Entry& e : methods_of(owner)) {
      if (e.fn != fn && e.info->entry != fn) continue;
      std::snprintf(name, sizeof name, "%s::%s", kTypeNames[owner], e.info->registry_name);
      return name;
    }
  return nullptr;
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
