/*
 * Recognises a per-thread dump line by its text, cuts it back to the path of the whole mask word,
 * looks up that word's address and ORs the value in. Any mismatch returns false and changes
 * nothing.
 */
#include "kernel/parms/thread_mask_lines.hpp"

#include <cstdint>
#include <cstring>

#include "kernel/parms/parm_file.hpp"
#include "kernel/types.hpp"

namespace kernel {

namespace {

constexpr char kMask[] = ".trace_field";

// True for "[<digits>].valid".
bool is_thread_line(const std::string& rest) {
  const std::size_t close = rest.find(']');
  // `close == 1` rejects empty brackets, "[]".
  if (rest.size() < 3 || rest[0] != '[' || close == std::string::npos || close == 1) return false;
  for (std::size_t i = 1; i < close; ++i)
    if (rest[i] < '0' || rest[i] > '9') return false;
  // Nothing may follow ".valid".
  return rest.compare(close + 1, std::string::npos, ".valid") == 0;
}

}  // namespace

bool or_into_thread_mask(Header* structure, const std::string& path, std::int64_t v) {
  if (std::strcmp(type_name(structure->type), "L1Icache") != 0 || path.rfind("dir[", 0) != 0) return false;
  const std::size_t at = path.find(kMask);
  if (at == std::string::npos || !is_thread_line(path.substr(at + std::strlen(kMask)))) return false;
  // "dir[3][1].trace_field[2].valid" becomes "dir[3][1].trace_field"; the thread number is
  // dropped, so v must already carry its bit in place.
  const std::string mask = path.substr(0, at + std::strlen(kMask));
  void* address = nullptr;
  std::int64_t info = 0;
  std::int32_t kind = 0;
  // The kind is checked before the address is written through as a 64-bit word.
  if (!lookup_var_addr(structure, mask.c_str(), &address, &info, &kind) || kind != 5) return false;
  *static_cast<std::int64_t*>(address) |= v;
  return true;
}

}  // namespace kernel
