/*
 * Opens and closes trace streams, each held in a numbered slot. The open calls share two workers,
 * one taking a name and one a ready stream, which attach the stream and note whether it is written
 * and whether it came from fopenUncompress. ZARAVI_Fclose reads those two marks to pick the
 * matching close.
 */
#include <cerrno>
#include <cstring>

#include "src/zaravi/slots.hpp"
#include "src/zaravi/stream_io.hpp"
#include "src/zaravi/uncompress.hpp"
#include "src/zaravi/zaravi.hpp"

namespace {

// Slots are handed out in increasing order and never reused.
ZARAVI_FDESCR g_next_slot = 0;

bool slots_left() {
  if (g_next_slot < ZARAVI_MAX_FILES) return true;
  std::fprintf(stderr, "ERROR: can not open more files, max of %d is reached.\n", ZARAVI_MAX_FILES);
  return false;
}

const char* mode_name(ZARAVI_FILE_MODE mode) { return mode == ZARAVI_READ ? "reading" : "writing"; }

}  // namespace

// Returns 0 on success and 1 after a message. The slot number is not checked here, so it must
// already be in range.
int _ZARAVI_Open(const char* name, ZARAVI_FILE_MODE mode, ZARAVI_FDESCR slot) {
  ZaraviSlot& s = zaravi_slot(slot);
  if (mode != ZARAVI_READ && mode != ZARAVI_WRITE) {
    std::fprintf(stderr, "ERROR: could not open file %s (unknown mode %d)\n", name, static_cast<int>(mode));
    return 1;
  }
  if (std::strcmp(name, "-") == 0) {
    zaravi_attach_stream(s, mode == ZARAVI_READ ? stdin : stdout);
    s.through_uncompress = false;
    s.writing = mode == ZARAVI_WRITE;
    return 0;
  }
  // Cleared so that a value left by an earlier call is not reported. If the open fails without
  // setting errno, the message falls back to ENOENT.
  errno = 0;
  std::FILE* stream = mode == ZARAVI_READ ? fopenUncompress(name) : std::fopen(name, "w");
  if (stream == nullptr) {
    std::fprintf(stderr, "ERROR: could not open file %s for %s (%s)\n", name, mode_name(mode),
                 std::strerror(errno != 0 ? errno : ENOENT));
    return 1;
  }
  zaravi_attach_stream(s, stream);
  s.through_uncompress = mode == ZARAVI_READ;
  s.writing = mode == ZARAVI_WRITE;
  zaravi_clear_slot_state(s);
  return 0;
}

int ZARAVI_Open(const char* name, ZARAVI_FILE_MODE mode) { return _ZARAVI_Open(name, mode, 0); }

ZARAVI_FDESCR ZARAVI_Fopen(const char* name, ZARAVI_FILE_MODE mode) {
  // The number moves on only after a successful open, so a failed one leaves the same slot for the
  // next call.
  if (!slots_left() || _ZARAVI_Open(name, mode, g_next_slot) != 0) return ZARAVI_INVALID_FDESCR;
  return g_next_slot++;
}

int _ZARAVI_Open_fp(std::FILE* stream, ZARAVI_FILE_MODE mode, ZARAVI_FDESCR slot) {
  if (stream == nullptr) return 1;
  ZaraviSlot& s = zaravi_slot(slot);
  zaravi_attach_stream(s, stream);
  s.through_uncompress = false;
  s.writing = mode == ZARAVI_WRITE;
  zaravi_clear_slot_state(s);
  return 0;
}

ZARAVI_FDESCR ZARAVI_Fopen_fp(std::FILE* stream) {
  if (!slots_left() || _ZARAVI_Open_fp(stream, ZARAVI_READ, g_next_slot) != 0) return ZARAVI_INVALID_FDESCR;
  return g_next_slot++;
}

int ZARAVI_Fclose(ZARAVI_FDESCR slot) {
  if (!zaravi_slot_in_range(slot) || zaravi_slot(slot).stream == nullptr) return 0;
  ZaraviSlot& s = zaravi_slot(slot);
  std::FILE* stream = s.stream;
  // Detached before the close, so a second ZARAVI_Fclose on the slot finds no stream and returns
  // 0.
  zaravi_attach_stream(s, nullptr);
  if (s.through_uncompress) return fcloseUncompress(stream);
  // Buffered output reaches the file only here, so a failure is a failed write.
  if (std::fclose(stream) != 0 && s.writing) _ZARAVI_WriteError(__LINE__);
  return 0;
}

int ZARAVI_Close() { return ZARAVI_Fclose(0); }
