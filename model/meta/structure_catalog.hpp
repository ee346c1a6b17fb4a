// The model's structure types as the kernel sees them, in the current thread
// build: user-part sizes, initial values, pointer releases and spawn copies.
#pragma once

#include <cstdint>

#include "kernel/structures.hpp"

// Writes the initial values of `type` into every word of the user part of the
// structure at `h`. The first argument is not read (the kernel passes 0); a
// type outside 1..24 writes nothing.
void initialize_structure(int, std::int64_t type, Header* h);

// Drops the reference of every fat-pointer field of the structure at `h`, a
// structure being freed, as ptr_assign(field, owner, nullptr, nullptr) would;
// the fields keep their bytes. The first argument is not read.
void release_structure_pointers(int, std::int64_t type, Header* h, Header* owner);

// The start of a spawned agent's data: writes the whole user part of the new
// structure `to`, whatever its bytes were. When both are of agent-data types,
// every field that `from` has under the same name is copied: numbers and
// records by value, pointers through ptr_assign (the targets gain a
// reference); arrays, and fields whose kinds or record types differ, get their
// initial values, as do all fields of other pairs and of a null `from`.
void fill_spawned_record(Header* to, Header* from);

// Fills the inst at `to` from an instruction record (model::Inst_tag) by the
// same rule: every field the record has under the same name, by value;
// arrays are not copied.
namespace model {
struct Inst_tag;
}
void copy_record_into_inst(Header* to, const model::Inst_tag& from);

// The data of a dispatch agent that the running agent, whose data is
// `spawner`, spawns on an instruction record: a new inst with the same bytes
// and reference counts as the spawn's new record of type inst filled then by
// copy_record_into_inst, written once.
Header* new_inst_from_record(Header* spawner, const model::Inst_tag& record);

// `to = from` for instruction records, and `r = {}`: the wrong-path and
// fetch-group fills write many a cycle.
void copy_ring_record(model::Inst_tag& to, const model::Inst_tag& from);
void clear_ring_record(model::Inst_tag& r);

// Whether the writers of new records (fill_spawned_record,
// new_inst_from_record, copy_ring_record, clear_ring_record), the FX/LS
// queue's entry copies and the steps of model/common/host_stores.hpp run
// their build for 32-byte vector stores rather than the baseline's: set at
// start to whether the host has them (host_has_wide_stores). Both builds write the same bytes; the record
// writers' tests run each.
extern bool wide_record_writers;
bool host_has_wide_stores();

// The catalog to hand to kernel::install_type_catalog.
const kernel::TypeCatalog& model_type_catalog();
