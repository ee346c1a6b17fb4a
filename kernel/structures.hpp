// The kernel's structure store: every model structure is one block, a header
// followed by the type's user part. Structures are reference counted through
// fat pointers and freed by an eager, cascading collector.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/keeping_call.hpp"
#include "kernel/types.hpp"

struct Header {
  std::int32_t refcount;   // counted references; 1 at allocation
  std::int64_t type;       // type id 1..24
  Header* prev;            // all-structures list
  Header* next;
  std::int32_t instance;   // 0 anonymous, else a numbered instance
  std::int32_t serial;     // creation serial, never reused
  std::int64_t reserved;
};
static_assert(sizeof(Header) == 48, "variable offsets count from a 48-byte header");

// A pointer field of a model structure: an address inside the target and the
// target's header. Written only through ptr_assign.
struct FatPtr {
  void* addr;
  Header* hdr;
};
static_assert(sizeof(FatPtr) == 16);

inline void* user_part(Header* h) { return h ? static_cast<void*>(h + 1) : nullptr; }
inline Header* header_of(void* user) { return user ? static_cast<Header*>(user) - 1 : nullptr; }
// The creation serial of a structure, from its user part.
inline std::int32_t serial_of(const void* user) { return (static_cast<const Header*>(user) - 1)->serial; }

namespace kernel {

// What the kernel knows of the model's structure types. The model's vocabulary
// (one per thread build) provides it; until it is installed every type has an
// empty user part and nothing to initialise, release or copy.
struct TypeCatalog {
  std::size_t user_size[kTypeCount + 1];  // indexed by type id; [0] unused
  void (*initialize)(int, std::int64_t type, Header* h);                 // structure defaults
  void (*release_pointers)(int, std::int64_t type, Header* h, Header* owner);
  // A spawn's new record: writes the whole user part of `to`, the same-named
  // fields of `from` (which may be null) and the initial values of the rest.
  void (*copy_fields)(Header* to, Header* from);
};

void install_type_catalog(const TypeCatalog* catalog);
const TypeCatalog& type_catalog();

// Head and tail of the all-structures list, and the next creation serial.
Header* structures_head();
Header* structures_tail();
std::int32_t next_serial();

// Empties the all-structures list without freeing (a fresh kernel for tests).
void forget_structures();

// deallocate_data_structure, then garbage_collection.
void release_and_collect(Header* h);

// A new anonymous structure of the type, written once by the catalog's copy
// from `source` (the data of a spawned agent).
Header* new_structure_from(std::int64_t type, Header* source);

// A structure whose count fell to zero: it moves to the head of the
// all-structures list, where the collector takes it. A keeping call
// (kernel/keeping_call.hpp): the pointer assignments of the model's loops
// make it rarely and save no registers for it.
extern const KeepingCall<Header*> unreferenced;

}  // namespace kernel

Header* allocate_data_structure(int type, int instance);
void initialize_data_structure(Header* h);
void zero_data_structure(Header* h);
void* T_attach(int type, int instance);
int T_detach(void* user);

// Points the slot of `owner` at addr (inside hdr): the old target loses the
// slot's reference and the new one gains it, except where it is the owner
// itself. Inline: the model assigns pointers in its hottest loops.
inline int ptr_assign(FatPtr* slot, Header* owner, void* addr, Header* hdr) {
  if (!slot) return 0;
  if (!addr) hdr = nullptr;
  Header* old = slot->hdr;
  const bool old_counted = old && old != owner;
  if (old_counted) --old->refcount;
  slot->addr = addr;
  slot->hdr = hdr;
  if (hdr && hdr != owner) ++hdr->refcount;
  if (old_counted && old->refcount == 0) kernel::unreferenced(old);
  return 1;
}
int data_assign(std::int64_t* slot, std::int64_t value);
void deallocate_data_structure(Header* h);
int garbage_collection();
void cleanup_pointers(int unused, std::int64_t type, Header* h, Header* owner);
void init_types();
