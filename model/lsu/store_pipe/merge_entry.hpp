// The lookup of a store's own entry of the store-merge queue, shared by the
// store drain, which closes and frees it, and the clean-up of a flushed store.
#pragma once

#include "model/meta/vocabulary.hpp"

namespace model::store {

// The store's merge entry (the first one it owns), or null.
inline Lsqa_store_merge_tag* merge_entry(L1Dcache& l1, const inst& op) {
  for (Lsqa_store_merge_tag& e : l1.lsqa_store_merge)
    if (e.trx == op.trace && e.iid == op.id) return &e;
  return nullptr;
}

}  // namespace model::store
