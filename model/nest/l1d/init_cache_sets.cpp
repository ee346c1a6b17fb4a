// Start-up of the data ERAT's replacement paths: every entry's path code is
// the binary code of its number.
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "support/replacement/level_words.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr int kEratEntries = 48;  // the entries that carry a path, in every build

void init_cache_sets(Ctx c) {
  auto* dcache = c.self<L1Dcache>();
  for (auto& thread_dir : dcache->erat_dir)
    for (int e = 0; e < kEratEntries; ++e) thread_dir[0][e].path = get_path(e, 64, 6);
}

const bool defined = define_method<&init_cache_sets>(methods::L1Dcache::init_cache_sets_bb);

}  // namespace
}  // namespace model
