// The library's descriptor slots and shared header buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "src/zaravi/zaravi_record.hpp"
#include "src/zaravi_persistent/persistent_data.hpp"

// Where the trace's path stands: the address of the next instruction record and
// its translation. The node table holds one of these per branch point.
struct ZaraviPathState {
  std::uint64_t address;
  std::uint8_t vsid[7];
  std::uint32_t rpn;
  std::uint32_t page_size;
  std::uint32_t attribute;
  bool vsid_valid;
  bool rpn_valid;
  bool page_size_valid;
  bool attribute_valid;
};

// The bytes of a reading slot's stream read ahead and not yet taken: a field
// taken from here costs one bounds test, where the stream's own reads cost
// one a byte. next == end: nothing is held.
inline constexpr std::size_t kZaraviWindowBytes = 1 << 14;
struct ZaraviWindow {
  const std::uint8_t* next;
  const std::uint8_t* end;
  std::uint8_t bytes[kZaraviWindowBytes];
};

struct ZaraviSlot {
  std::FILE* stream;  // set through zaravi_attach_stream
  bool through_uncompress;  // opened for reading by name: closed by fcloseUncompress
  bool writing;
  std::uint64_t offset;
  std::uint64_t records;       // every read (or write)
  std::uint64_t instructions;  // records that are not file headers
  std::uint64_t correct_path;  // non-speculative records
  std::uint32_t version;
  std::uint8_t carried_byte;
  bool speculative;
  bool header_written;
  bool read_failed;  // a read failed other than at a record boundary
  ZaraviPathState current;
  ZaraviPathState nodes[ZARAVI_MAX_NODES];
  std::uint8_t data[ZARAVI_DATA_BUFFER];
  ZARAVI_PERSISTENT_DATA persistent;
  ZaraviWindow window;
};

// The slots themselves; every read goes through zaravi_slot, so it is inline.
inline ZaraviSlot zaravi_slots[ZARAVI_MAX_FILES];
inline ZaraviSlot& zaravi_slot(ZARAVI_FDESCR slot) { return zaravi_slots[slot]; }
inline bool zaravi_slot_in_range(ZARAVI_FDESCR slot) { return slot >= 0 && slot < ZARAVI_MAX_FILES; }

// The slot takes `stream` (null: none) with nothing read ahead of it.
void zaravi_attach_stream(ZaraviSlot& slot, std::FILE* stream);

// Clears what a named open resets; the path state and the node table stay.
void zaravi_clear_slot_state(ZaraviSlot& slot);

// Buffers shared by every slot, kept for the life of the program.
struct ZaraviSharedBuffers {
  ZARAVI_FILE_HDR header;
  std::vector<std::uint8_t> comment;
  std::vector<std::uint8_t> app_spec_data;
};
ZaraviSharedBuffers& zaravi_shared();

// Source name printed in the library's read and write failure messages.
inline constexpr const char* kZaraviSource = "src/zaravi";
// Exit status of the library's fatal conditions.
inline constexpr int kZaraviFatalStatus = 255;
