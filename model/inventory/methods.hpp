// The model's methods by id: model::methods::<owner>::<registry name>, one per
// entry of methods.def. Model bodies name the methods they call, transfer to
// or spawn by these ids (model/inventory/steps.hpp).
#pragma once

#include <cstdint>

#include "model/inventory/methods.inc"

namespace model {

struct MethodId {
  std::int32_t index;
};

namespace methods {

inline constexpr int kCount = CORVANE_MODEL_METHOD_COUNT;

#define CORVANE_METHOD_ID(index, owner, name, method, agent) \
  namespace owner {                                          \
  inline constexpr MethodId name{index};                     \
  }
CORVANE_MODEL_METHODS(CORVANE_METHOD_ID)
#undef CORVANE_METHOD_ID

}  // namespace methods
}  // namespace model
