#include "kernel/feed/stq_pool.hpp"

#include <memory>
#include <vector>

namespace {

struct Pool {
  std::unique_ptr<Stq_pool_tag*[]> arrays;
  int count;
  int n;
};

// Owns every pool made, so that nothing of it is lost before the end of the run.
struct Pools {
  std::vector<Pool> pools;
  std::vector<std::unique_ptr<Stq_pool_tag[]>> elements;
  std::vector<std::unique_ptr<std::int64_t[]>> blocks;
};

Pools& pools() {
  static Pools p;
  return p;
}

// The element and array that test_stq writes through.
constexpr int kTestedArray = 2;
constexpr int kTestedElement = 2;

}  // namespace

Stq_pool_tag** create_stq(int count, int n) {
  Pools& p = pools();
  p.pools.push_back({std::make_unique<Stq_pool_tag*[]>(static_cast<std::size_t>(count)), count, n});
  Stq_pool_tag** array = p.pools.back().arrays.get();
  for (int i = 0; i < count; ++i) {
    p.elements.push_back(std::make_unique<Stq_pool_tag[]>(static_cast<std::size_t>(n)));
    array[i] = p.elements.back().get();
    for (int k = 0; k < n; ++k) {
      p.blocks.push_back(std::make_unique<std::int64_t[]>(2));
      array[i][k].block = p.blocks.back().get();
    }
  }
  return array;
}

bool test_stq(Stq_pool_tag** pool) {
  for (const Pool& made : pools().pools) {
    if (made.arrays.get() != pool) continue;
    if (made.count <= kTestedArray || made.n <= kTestedElement) return false;
    *pool[kTestedArray][kTestedElement].block = 2;
    return true;
  }
  return false;
}
