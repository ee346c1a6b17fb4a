// The lines of the warm-start dumps: parameter-file "assign_num" lines on
// standard output, every value the signed decimal of its low 32 bits, as the
// parameter reader takes numbers back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <type_traits>

namespace model::preload {

inline int low32(std::int64_t v) { return static_cast<std::int32_t>(v); }

// One "assign_num" line of entry [a][b]; the format holds the padding.
inline void entry_line(const char* format, std::int64_t a, std::int64_t b, std::int64_t v) {
  std::printf(format, low32(a), low32(b), low32(v));
}

template <class Table>
inline constexpr std::int64_t rows_of = std::extent_v<Table, 0>;
template <class Table>
inline constexpr std::int64_t columns_of = std::extent_v<Table, 1>;

}  // namespace model::preload
