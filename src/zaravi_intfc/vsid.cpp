/*
 * Converts between integers and byte arrays: VSIDs by shifting, so the byte order is fixed, and
 * addresses and RPNs by copying, so they take the host's order.
 */
#include <cstring>

#include "src/zaravi_intfc/zaravi_intfc.hpp"

namespace {
constexpr int kVsidBytes = 7;
}

void put_vsid(std::uint8_t* vsid, std::uint64_t value) {
  // Filling runs from the last byte, so 0x0102 becomes five zero bytes, then 01 02; bits above the
  // low 56 are dropped.
  for (int i = kVsidBytes - 1; i >= 0; --i, value >>= 8) vsid[i] = static_cast<std::uint8_t>(value);
}

void write_zaravi_vsid(std::uint8_t* vsid, std::uint64_t value) { put_vsid(vsid, value); }

std::uint64_t get_vsid(const std::uint8_t* vsid) {
  std::uint64_t value = 0;
  for (int i = 0; i < kVsidBytes; ++i) value = value << 8 | vsid[i];
  return value;
}

std::uint64_t convert_zaravi_vsid(const std::uint8_t* vsid) { return get_vsid(vsid); }

std::uint64_t convert_zaravi_ea(const std::uint8_t* ea) {
  std::uint64_t value;
  // memcpy needs no alignment of the source bytes.
  std::memcpy(&value, ea, sizeof value);
  return value;
}

std::uint32_t convert_zaravi_rpn(const std::uint8_t* rpn) {
  std::uint32_t value;
  std::memcpy(&value, rpn, sizeof value);
  return value;
}
