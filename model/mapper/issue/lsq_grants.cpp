/*
 * Keeps one grant function pointer, replaceable through the returned reference.
 */
#include "model/mapper/issue/lsq_grants.hpp"

namespace model::issue {

LsqGrants& lsq_grants() {
  // Initialised on the first call only, so a replacement persists.
  static LsqGrants grants = &grant_lsq_entries;
  return grants;
}

}  // namespace model::issue
