// Expansion of cracked and microcoded instructions into internal operations
// (iops), and the buffer from which the trace adapter hands them out.
#pragma once

#include "decode/tables/decode_map.hpp"
#include "decode/tables/instr_record.hpp"

// Slot 0: the architected instruction with `count` iops; slots 1..count: the iops.
inline constexpr int kExpansionSlots = 100;
inline constexpr int kMaxIops = kExpansionSlots - 1;
instr_struct_type* expansion_buffer();

// Cracking: one iop per decode map entry of the form group.
instr_struct_type* crack(instr_struct_type* rec, int tags_active);
int old_crack(instr_struct_type* buffer, instr_struct_type* rec, int tags_active);

// Microcode expansion from the ucode group of the record's mnemonic.
instr_struct_type* millicode(instr_struct_type* rec, int tags_active);
int old_millicode(instr_struct_type* buffer, instr_struct_type* rec, int tags_active);
void ucode_this(const IopTemplate* t, instr_struct_type* iop, const instr_struct_type* rec, int tags_active,
                int stagen_added, int period);
instr_struct_type* expand(instr_struct_type* rec, int tags_active);

// Iop names that select a canonical instruction image (none: the iop keeps its own).
void apply_canonical_image(instr_struct_type* iop, const CanonicalImage* image);
void apply_canonical_image(instr_struct_type* iop, const std::string& name);
