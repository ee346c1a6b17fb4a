// The record kinds of the stream, declared once: the decoder checks opcodes and
// splits fields by this table.
#pragma once

#include <cstdint>

namespace pipeview {

// One field of a record: byte offset and width in bytes.
struct Field {
  std::uint8_t offset, width;
};

struct RecordKind {
  unsigned char opcode;  // close bit clear
  const char* name;
  std::uint8_t field_count;
  Field fields[3];
};

inline constexpr RecordKind kRecordKinds[] = {
    {0x00, "empty", 0, {}},
    {0x02, "begin_8_16", 2, {{1, 1}, {2, 2}}},
    {0x06, "begin_24_32", 2, {{1, 3}, {4, 4}}},
    {0x0A, "begin_24_64", 2, {{1, 3}, {4, 8}}},
    {0x12, "begin_create_8_16", 2, {{1, 1}, {2, 2}}},
    {0x16, "begin_create_24_32", 2, {{1, 3}, {4, 4}}},
    {0x1A, "begin_create_24_64", 2, {{1, 3}, {4, 8}}},
    {0x20, "destroy_end", 1, {{1, 1}}},
    {0x30, "associate_8_16", 2, {{1, 1}, {2, 2}}},
    {0x34, "associate_24_32", 2, {{1, 3}, {4, 4}}},
    {0x38, "associate_24_64", 2, {{1, 3}, {4, 8}}},
    {0x40, "milestone", 1, {{1, 3}}},
    {0x60, "trauma", 1, {{1, 3}}},
    {0x70, "annotate_8_16", 2, {{1, 1}, {2, 2}}},
    {0x74, "annotate_16_32", 2, {{2, 2}, {4, 4}}},
    {0x78, "annotate_16_64", 2, {{2, 2}, {4, 8}}},
    {0x80, "pool_alloc", 1, {{1, 3}}},
    {0x90, "pool_dealloc", 1, {{1, 3}}},
    {0xA0, "pool_trauma", 1, {{1, 3}}},
    {0xC8, "pool_range_alloc_24_32_32", 3, {{1, 3}, {4, 4}, {8, 4}}},
    {0xCC, "pool_range_alloc_24_64_32", 3, {{1, 3}, {4, 8}, {12, 4}}},
    {0xE8, "pool_range_trauma_24_32_32", 3, {{1, 3}, {4, 4}, {8, 4}}},
    {0xEC, "pool_range_trauma_24_64_32", 3, {{1, 3}, {4, 8}, {12, 4}}},
    {0xF0, "clock_inc", 1, {{1, 3}}},
};

// The kind of an opcode byte (close bit ignored), or null for an invalid one.
constexpr const RecordKind* find_kind(unsigned char opcode) {
  const unsigned char op = static_cast<unsigned char>(opcode & 0xFE);
  for (const RecordKind& k : kRecordKinds)
    if (k.opcode == op) return &k;
  return nullptr;
}

}  // namespace pipeview
