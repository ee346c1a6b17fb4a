/*
 * Moves bytes between a slot's stream and its callers: reads that outrun the window refill it
 * here, and writes turn integer blocks big-endian and advance the slot's offset. A failed write
 * ends the program, while a failed read is only marked and reported.
 */
#include "src/zaravi/stream_io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/zaravi/slots.hpp"
#include "src/zaravi/uncompress.hpp"

void _ZARAVI_ReadError(int line, ZARAVI_FDESCR slot) {
  zaravi_slot(slot).read_failed = true;
  // A failed decompressor explains the short read better and has been reported by then, so the
  // generic message is dropped.
  if (namedFailedDecompressor()) return;
  std::FILE* stream = zaravi_slot(slot).stream;
  const char* reason = std::ferror(stream) ? std::strerror(errno) : "unexpected end of file";
  std::fprintf(stderr, "PTRACE ERROR: fread() failed at %s:%d (reason: %s)\n", kZaraviSource, line, reason);
}

bool zaravi_take_through_window(ZaraviSlot& s, std::uint8_t* to, std::size_t count) {
  ZaraviWindow& w = s.window;
  while (count > 0) {
    // With 5 bytes held and 17 wanted, the first pass copies 5, then a refill supplies the other
    // 12.
    if (w.next == w.end) {
      const std::size_t got = fread_unlocked(w.bytes, 1, sizeof w.bytes, s.stream);
      w.next = w.bytes;
      w.end = w.bytes + got;
      if (got == 0) return false;
    }
    const std::size_t step = std::min(count, static_cast<std::size_t>(w.end - w.next));
    std::memcpy(to, w.next, step);
    w.next += step;
    to += step;
    count -= step;
  }
  return true;
}

[[noreturn]] void _ZARAVI_WriteError(int line) {
  std::fprintf(stderr, "PTRACE ERROR: fwrite() failed at %s:%d (reason: %s)\n", kZaraviSource, line,
               std::strerror(errno));
  std::exit(kZaraviFatalStatus);
}

void WRITE_STREAM(const void* bytes, std::size_t count, ZARAVI_FDESCR slot) {
  ZaraviSlot& s = zaravi_slot(slot);
  const void* source = bytes;
  std::uint8_t ordered[8];
  // The swap works on a copy because the caller's bytes are const: 0x11223344 goes out as 11 22 33
  // 44.
  if (is_integer_block(count)) {
    std::memcpy(ordered, bytes, count);
    swap_big_endian(ordered, count);
    source = ordered;
  }
  if (count != 0 && std::fwrite(source, 1, count, s.stream) != count) _ZARAVI_WriteError(__LINE__);
  s.offset += count;
}

void WRITE_STREAM_CTRL_WORK(std::uint16_t word, ZARAVI_FDESCR slot) {
  std::uint8_t bytes[2] = {static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
  ZaraviSlot& s = zaravi_slot(slot);
  if (std::fwrite(bytes, 1, 2, s.stream) != 2) _ZARAVI_WriteError(__LINE__);
  s.offset += 2;
}
