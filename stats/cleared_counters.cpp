#include "stats/cleared_counters.hpp"

#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>

namespace stats {
namespace {

using namespace spans;

// Sets the elements within the spans to zero, one span per dimension from the
// outermost; dimensions past the last span are whole. Kept out of line, as is
// for_each_element: inlined, the clears of every counter made one function that
// the sanitizer build took half a minute to compile (a reset is not hot).
template <class T>
[[gnu::noinline]] void clear_spans(T& a, const Span* span, const Span* end, int traces) {
  if constexpr (std::is_array_v<T>) {
    const Span s = span < end ? *span++ : all;
    const int last = s.last_index(static_cast<int>(std::extent_v<T>), traces);
    for (int i = s.first; i <= last; ++i) clear_spans(a[i], span, end, traces);
  } else {
    a = T{};
  }
}

// The spans lie within the dimensions of T and are no more than its rank.
template <class T>
constexpr bool fits(std::initializer_list<Span> list) {
  if (list.size() > std::rank_v<T>) return false;
  int extents[std::rank_v<T> + 1] = {};
  [&]<std::size_t... d>(std::index_sequence<d...>) { ((extents[d] = std::extent_v<T, d>), ...); }
  (std::make_index_sequence<std::rank_v<T>>());
  int dim = 0;
  for (const Span& s : list) {
    const int extent = extents[dim++];
    const int last = s.upto == Span::Upto::traces ? 7 : s.last_index(extent, 0);  // up to 8 traces
    if (s.first < 0 || s.first > last || last >= extent) return false;
  }
  return true;
}

template <class T, class F>
[[gnu::noinline]] void for_each_element(T& a, F f) {
  if constexpr (std::is_array_v<T>) {
    for (auto& e : a) for_each_element(e, f);
  } else {
    f(a);
  }
}

}  // namespace

void clear_counters(model::stat_& s, int traces) {
#define WHOLE(name) clear_spans(s.name, nullptr, nullptr, traces);
#define PART(name, ...)                                                                     \
  {                                                                                         \
    static_assert(fits<decltype(model::stat_::name)>({__VA_ARGS__}), #name ": span outside"); \
    constexpr Span parts[] = {__VA_ARGS__};                                                 \
    clear_spans(s.name, std::begin(parts), std::end(parts), traces);                        \
  }
#define EXCEPT(name, field)                  \
  for_each_element(s.name, [](auto& e) {     \
    const auto kept = e.field;               \
    e = {};                                  \
    e.field = kept;                          \
  });
#include "stats/cleared_counters.def"
#undef WHOLE
#undef PART
#undef EXCEPT
}

}  // namespace stats
