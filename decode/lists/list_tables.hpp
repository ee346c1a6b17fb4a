// Layout of the resource-list tables. Their contents are generated at build
// time from lists.txt (and the status-group tables of decode/usage/rules.txt);
// this header is the one declaration of their layout, shared by the generator
// and the generated source.
#pragma once

#include <cstdint>

namespace list_tables {

inline constexpr int kIndexCount = 1890;  // instruction indices 0 to 1889
inline constexpr int kReadBytes = 36;     // the most bytes a read list stores
inline constexpr int kWrittenBytes = 34;  // the most bytes a written list stores
inline constexpr int kMaxGroups = 4;      // floating-point status groups

// What an entry stores, with f = (word >> shift) & mask. A register is `code`
// (the code of register 0 of its class) plus its number; RA and RB are the
// fields at bits 11-15 and 16-20.
enum class Op : std::uint8_t {
  kCode,         // `code`
  kField,        // code + f
  kFieldNext,    // code + (f + 1) mod 32
  kVsx,          // code + f + 32 * word bit `extra`
  kRegsFrom,     // f to 31
  kRegsAfter,    // f + 1 to 31, but RA
  kString,       // n from f, wrapping from 31 to 0; n = NB / 4 rounded up, 8 for NB 0
  kStringAfter,  // the n - 1 after f, wrapping, but the one whose unwrapped number is RA
  kAllBut,       // all but f, RB, and RA unless RA is 0
  kCrFields,     // CR field n for each bit 0x80 >> n of f, field 7 first
  kSpr,          // SPR number 1: the XER fields; another: its SPR-table code
  kXerBit,       // XER-bit table code of f
  kTimeBase,     // `code` for TBR number 268, `extra` for any other
  kGroups,       // the status groups of group table `extra` at f
};

// When a stored entry is counted (the next entry overwrites one that is not).
// kSpr counts a table code only when it is not 0, whatever its condition.
enum class Cond : std::uint8_t {
  kAlways,
  kFieldNonZero,   // f is not 0
  kBo0Clear,       // BO bit 0x10 (word bit 25) is 0
  kBo2Clear,       // BO bit 0x04 (word bit 23) is 0
  kNotBo0AndBo2,   // BO & 0x14 is not 0x14
};

struct Entry {
  Op op;
  std::uint8_t shift;
  std::uint8_t mask;
  std::uint8_t code;
  std::uint8_t extra;
  Cond cond;
};

// A list: entries[first] onwards.
struct List {
  std::uint16_t first;
  std::uint16_t count;
};

// The status groups of one value of a group table's field, in list order.
struct Groups {
  std::uint8_t count;
  std::uint8_t codes[kMaxGroups];
};

// List 0 of each kind is the empty list of index 0.
extern const Entry entries[];
extern const List read_lists[];
extern const List written_lists[];
extern const std::uint16_t read_list_of[kIndexCount];
extern const std::uint16_t written_list_of[kIndexCount];

// Group tables, by Entry::extra, each indexed by its field's value.
extern const Groups* const group_tables[];

// The XER fields of SPR number 1, in list order.
extern const std::uint8_t xer_field_codes[];
extern const int xer_field_count;

}  // namespace list_tables
