#include "kernel/feed/stq_pool.hpp"

#include <memory>
#include <vector>

namespace {

// Owns every pool made, so that nothing of it is lost before the end of the run.
struct Pools {
  std::vector<std::unique_ptr<Stq_pool_tag*[]>> arrays;
  std::vector<std::unique_ptr<Stq_pool_tag[]>> elements;
  std::vector<std::unique_ptr<std::int64_t[]>> blocks;
};

Pools& pools() {
  static Pools p;
  return p;
}

}  // namespace

Stq_pool_tag** create_stq(int count, int n) {
  Pools& p = pools();
  p.arrays.push_back(std::make_unique<Stq_pool_tag*[]>(static_cast<std::size_t>(count)));
  Stq_pool_tag** array = p.arrays.back().get();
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
