/*
 * Holds the shared buffers and resets a slot in two independent parts: its stream with the
 * read-ahead window, and its counters and flags.
 */
#include "src/zaravi/slots.hpp"

namespace {

ZaraviSharedBuffers g_shared;

}  // namespace

void zaravi_attach_stream(ZaraviSlot& slot, std::FILE* stream) {
  slot.stream = stream;
  slot.window.next = slot.window.end = slot.window.bytes;
}

void zaravi_clear_slot_state(ZaraviSlot& slot) {
  slot.speculative = false;
  slot.records = 0;
  slot.instructions = 0;
  slot.correct_path = 0;
  slot.offset = 0;
  slot.carried_byte = 0;
  slot.header_written = false;
  slot.read_failed = false;
  slot.version = 0;
  // Dropping the flags is enough: the address and old translation values stay in place.
  slot.current.vsid_valid = false;
  slot.current.rpn_valid = false;
  slot.current.page_size_valid = false;
  slot.current.attribute_valid = false;
}

ZaraviSharedBuffers& zaravi_shared() { return g_shared; }
