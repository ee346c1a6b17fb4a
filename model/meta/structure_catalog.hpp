// The model's structure types as the kernel sees them, in the current thread
// build: user-part sizes, initial values and pointer releases.
#pragma once

#include <cstdint>

#include "kernel/structures.hpp"

// Writes the initial values of `type` into every word of the user part of the
// structure at `h`. The first argument is not read (the kernel passes 0); a
// type outside 1..24 writes nothing.
void initialize_structure(int, std::int64_t type, Header* h);

// Releases every fat-pointer field of the structure at `h` with
// ptr_assign(field, owner, nullptr, nullptr). The first argument is not read.
void release_structure_pointers(int, std::int64_t type, Header* h, Header* owner);

// The catalog to hand to kernel::install_type_catalog.
const kernel::TypeCatalog& model_type_catalog();
