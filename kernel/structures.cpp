#include "kernel/structures.hpp"

#include <array>

#include "kernel/agents.hpp"
#include "kernel/callbacks.hpp"
#include "kernel/pool.hpp"
#include "support/random/random_streams.hpp"

namespace {

void no_defaults(int, std::int64_t, Header*) {}
void no_pointers(int, std::int64_t, Header*, Header*) {}
void no_fields(Header*, Header*) {}

constexpr kernel::TypeCatalog kEmptyCatalog{{}, no_defaults, no_pointers, no_fields};
const kernel::TypeCatalog* catalog = &kEmptyCatalog;

// The all-structures list: numbered structures lead, zero-count structures are
// moved to the head where the collector takes them.
Header* head;
Header* tail;

// Takes h out of the list. Its own links are left as they are: every caller
// links it again or gives the block back.
void unlink(Header* h) {
  Header* prev = h->prev;
  Header* next = h->next;
  (prev ? prev->next : head) = next;
  (next ? next->prev : tail) = prev;
}

void link_head(Header* h) {
  h->prev = nullptr;
  h->next = head;
  (head ? head->prev : tail) = h;
  head = h;
}

void link_tail(Header* h) {
  h->next = nullptr;
  h->prev = tail;
  (tail ? tail->next : head) = h;
  tail = h;
}

// What a new structure needs, in one line: the next creation serial, the
// pool's size class of each type and the spawn's record writer (the catalog
// itself lies in the model's constants, a line more to reach).
struct NewStructures {
  std::int32_t serial;
  std::array<std::int8_t, kernel::kTypeCount + 1> block_classes;
  void (*copy_fields)(Header* to, Header* from);
};

constexpr NewStructures new_structures_of(const kernel::TypeCatalog& c, std::int32_t serial) {
  NewStructures n{serial, {}, c.copy_fields};
  for (std::size_t type = 0; type < n.block_classes.size(); ++type)
    n.block_classes[type] = static_cast<std::int8_t>(
        kernel::pool::size_class(static_cast<std::uint32_t>(sizeof(Header) + c.user_size[type])));
  return n;
}

alignas(64) constinit NewStructures new_structures = new_structures_of(kEmptyCatalog, 1);

int block_class(std::int64_t type) { return new_structures.block_classes[static_cast<std::size_t>(type)]; }

void drop_reference(Header* h) {
  if (--h->refcount == 0) kernel::unreferenced(h);
}

}  // namespace

namespace kernel {

void install_type_catalog(const TypeCatalog* c) {
  catalog = c ? c : &kEmptyCatalog;
  new_structures = new_structures_of(*catalog, new_structures.serial);
}
const TypeCatalog& type_catalog() { return *catalog; }
Header* structures_head() { return head; }
Header* structures_tail() { return tail; }
std::int32_t next_serial() { return new_structures.serial; }
void forget_structures() { head = tail = nullptr; }

}  // namespace kernel

Header* allocate_data_structure(int type, int instance) {
  auto* h = static_cast<Header*>(kernel::pool::take(block_class(type)));
  h->refcount = 1;
  h->type = type;
  h->instance = instance;
  h->serial = new_structures.serial++;
  h->reserved = 0;
  if (instance != 0)
    link_head(h);
  else
    link_tail(h);
  return h;
}

void initialize_data_structure(Header* h) { catalog->initialize(0, h->type, h); }

Header* kernel::new_structure_from(std::int64_t type, Header* source) {
  Header* h = allocate_data_structure(static_cast<int>(type), 0);
  // The catalog's copy writes the whole user part, the initial values of the
  // fields it does not copy included: the new record is written once.
  new_structures.copy_fields(h, source);
  return h;
}

void zero_data_structure(Header* h) {
  if (h->type < 1 || h->type > kernel::kTypeCount) return;
  mem_zero(user_part(h), static_cast<std::uint32_t>(catalog->user_size[h->type]));
}

void* T_attach(int type, int instance) {
  if (instance == 0) {
    cb_code_runtime_error(6, 0);
    return nullptr;
  }
  for (Header* h = head; h && h->instance != 0; h = h->next) {
    if (h->instance != instance) continue;
    if (h->type == type) return user_part(h);
    cb_code_runtime_error(7, 0);
    return nullptr;
  }
  Header* h = allocate_data_structure(type, instance);
  initialize_data_structure(h);
  return user_part(h);
}

int T_detach(void* user) {
  if (!user) {
    cb_code_runtime_error(8, 0);
    return 0;
  }
  Header* h = header_of(user);
  if (h->refcount > 1) {
    h->instance = 0;
    unlink(h);
    link_tail(h);
  }
  deallocate_data_structure(h);
  return garbage_collection();
}

namespace {

[[clang::preserve_most]] void move_to_head(Header* h) {
  unlink(h);
  link_head(h);
}

}  // namespace

const kernel::KeepingCall<Header*> kernel::unreferenced = &move_to_head;

int data_assign(std::int64_t* slot, std::int64_t value) {
  if (!slot) return 0;
  *slot = value;
  return 1;
}

void deallocate_data_structure(Header* h) { drop_reference(h); }

namespace {

void collect(Header* h) {
  unlink(h);
  cleanup_pointers(0, h->type, h, h);
  kernel::pool::give(h, block_class(h->type));
}

}  // namespace

namespace {

// Collects the structures at the head while their counts are 0: the count of
// the first one left, or 0 when none is left.
[[gnu::noinline]] int collect_from_head() {
  while (head) {
    if (head->refcount != 0) return head->refcount;
    collect(head);
  }
  return 0;
}

bool head_unreferenced() { return head && head->refcount == 0; }

}  // namespace

// Most calls find nothing to collect: they test the head and return.
int garbage_collection() {
  if (head_unreferenced()) [[unlikely]]
    return collect_from_head();
  return head ? head->refcount : 0;
}

namespace kernel {

// The structure would go to the head and be the collector's first catch: it
// is collected where it stands, then the collector goes on if its release left
// more to collect.
void release_and_collect(Header* h) {
  if (--h->refcount == 0) collect(h);
  if (head_unreferenced()) [[unlikely]]
    collect_from_head();
}

}  // namespace kernel

void cleanup_pointers(int, std::int64_t type, Header* h, Header* owner) {
  catalog->release_pointers(0, type, h, owner);
}

void init_types() {
  kernel::set_schedule_list_count(1);
  P_GETSEEDS(100, 12345);
}
