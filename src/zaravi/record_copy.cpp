/*
 * Copies the base fields whole, then, only if the source's header flags them, each register list,
 * its count capped at the capacity and only the counted entries copied.
 */
#include <algorithm>

#include "src/zaravi/zaravi_record.hpp"

ZARAVI_RECORD& ZARAVI_RECORD::operator=(const ZARAVI_RECORD& other) {
  static_cast<ZARAVI_RECORD_FIELDS&>(*this) = other;
  if (!other.header.control.regtrace_present) return *this;
#define ZARAVI_COPY_LIST(list, entry, capacity, number_bytes, level)                            \
  num_##list = std::min<std::uint8_t>(other.num_##list, capacity);                              \
  std::copy(other.list, other.list + num_##list, list);
  ZARAVI_REGISTER_LISTS(ZARAVI_COPY_LIST)
#undef ZARAVI_COPY_LIST
  return *this;
}
