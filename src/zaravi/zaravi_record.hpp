// The decoded zaravi record, the in-memory file header and the descriptor type.
#pragma once

#include <cstdint>

#include "src/zaravi/flag_words.hpp"

class ZARAVI_PERSISTENT_DATA;

using ZARAVI_FDESCR = int;
constexpr ZARAVI_FDESCR ZARAVI_INVALID_FDESCR = -1;

enum ZARAVI_FILE_MODE { ZARAVI_READ = 1, ZARAVI_WRITE = 2 };

// Version written by this library; the top byte is the major version.
constexpr std::uint32_t ZARAVI_VERSION = 0x05090700;
constexpr unsigned ZARAVI_MAX_MAJOR_VERSION = 5;

constexpr int ZARAVI_MAX_FILES = 32;
constexpr int ZARAVI_MAX_NODES = 64;
constexpr int ZARAVI_DATA_BUFFER = 256;
constexpr unsigned ZARAVI_MAX_WRITE_LENGTH = 511;

// One file header, as read or as handed to the writer.
struct ZARAVI_FILE_HDR {
  ZARAVI_HDR_FLAGS control;
  std::uint32_t aux_word;
  std::uint32_t version;
  std::uint64_t iar;
  std::uint8_t iar_vsid[7];
  std::uint32_t iar_rpn;
  std::uint64_t aux_value1;
  std::uint64_t aux_value2;
  std::uint8_t persistent_index;
  std::uint8_t persistent_size;
  std::uint64_t persistent_value;
  std::uint16_t comment_length;
  std::uint8_t* comment;
  std::uint32_t app_spec_data_length;
  std::uint8_t* app_spec_data;
};

// A general-purpose, floating-point or special register of a register trace.
struct ZARAVI_REG {
  std::uint16_t number;
  std::uint64_t value;
};

// A vector or vector-scalar register of a register trace.
struct ZARAVI_VREG {
  std::uint16_t number;
  std::uint64_t low;
  std::uint64_t high;
};

// The ten register lists of a register trace, in file order:
// X(list, entry type, capacity, bytes of the register number, format level).
// A list is counted in the file from format level 0 (every version), 1 (major
// version 4) or 2 (major version 5 and above).
#define ZARAVI_REGISTER_LISTS(X)      \
  X(gprs_read, ZARAVI_REG, 32, 1, 0)  \
  X(fprs_read, ZARAVI_REG, 3, 1, 0)   \
  X(vrs_read, ZARAVI_VREG, 3, 2, 1)   \
  X(vsrs_read, ZARAVI_VREG, 3, 2, 2)  \
  X(sprs_read, ZARAVI_REG, 4, 2, 0)   \
  X(gprs_written, ZARAVI_REG, 32, 1, 0) \
  X(fprs_written, ZARAVI_REG, 3, 1, 0)  \
  X(vrs_written, ZARAVI_VREG, 3, 2, 1)  \
  X(vsrs_written, ZARAVI_VREG, 3, 2, 2) \
  X(sprs_written, ZARAVI_REG, 4, 2, 0)

#define ZARAVI_REGISTER_MEMBERS(list, entry, capacity, number_bytes, level) \
  std::uint8_t num_##list;                                                  \
  entry list[capacity];

// The register trace part of a record.
struct ZARAVI_REGTRACE {
  ZARAVI_REGISTER_LISTS(ZARAVI_REGISTER_MEMBERS)
};

#undef ZARAVI_REGISTER_MEMBERS

struct ZARAVI_RECORD_HEADER {
  std::uint32_t instruction;
  ZARAVI_CONTROL control;
};

// Every field of a record but the register trace.
struct ZARAVI_RECORD_FIELDS {
  ZARAVI_RECORD_HEADER header;
  std::uint64_t iar;
  std::uint8_t iar_vsid[7];
  std::uint32_t iar_rpn;
  std::uint8_t iar_page_size;
  std::uint8_t iar_attribute;
  bool is_speculative;
  bool iar_valid;
  bool iar_vsid_valid;
  bool iar_rpn_valid;
  bool iar_page_size_valid;
  bool iar_attribute_valid;
  std::uint8_t node;
  std::uint8_t termination_node;
  std::uint8_t termination_code;
  std::uint8_t carried_byte;
  std::uint64_t data_address;
  std::uint8_t data_VSID[7];
  std::uint32_t data_RPN;
  std::uint32_t extra_word;
  std::uint16_t length;
  std::uint8_t* data;
  std::uint64_t next_instruction_EA;
  std::uint8_t next_instruction_VSID[7];
  std::uint32_t next_instruction_RPN;
  std::uint32_t not_taken_RPN;
  std::uint8_t extra_byte2;
  std::uint8_t extra_byte3;
  std::uint8_t extra_byte4;
  std::uint8_t next_instruction_page_size;
  std::uint8_t data_page_size;
  std::uint8_t next_instruction_attribute;
  std::uint8_t extra_byte9;
  std::uint8_t not_taken_page_size;
  std::uint8_t extra_byte11;
  ZARAVI_FILE_HDR* file_header;
  ZARAVI_PERSISTENT_DATA* persistent_data;
  std::uint64_t file_offset;
  std::uint64_t record_number;
  std::uint64_t instruction_number;
  std::uint64_t correct_path_number;
};

// The extender fields, in the order they follow the register trace:
// X(presence bit, field).
#define ZARAVI_EXTENDER_FIELDS(X)                                     \
  X(extra_word_present, extra_word)                                   \
  X(not_taken_RPN_present, not_taken_RPN)                             \
  X(extra_byte2_present, extra_byte2)                                 \
  X(extra_byte3_present, extra_byte3)                                 \
  X(extra_byte4_present, extra_byte4)                                 \
  X(next_instruction_page_size_present, next_instruction_page_size)   \
  X(data_page_size_present, data_page_size)                           \
  X(next_instruction_attribute_present, next_instruction_attribute)   \
  X(extra_byte9_present, extra_byte9)                                 \
  X(not_taken_page_size_present, not_taken_page_size)                 \
  X(extra_byte11_present, extra_byte11)

// One decoded record. Copying takes the register trace only when the source
// has one, each list clamped to its capacity.
struct ZARAVI_RECORD : ZARAVI_RECORD_FIELDS, ZARAVI_REGTRACE {
  ZARAVI_RECORD() = default;
  ZARAVI_RECORD(const ZARAVI_RECORD&) = default;
  ZARAVI_RECORD& operator=(const ZARAVI_RECORD& other);
};
