// Calls that keep the caller's general registers, for the rare slow paths of
// inline steps (a free list found empty, a count fallen to zero): the callers
// of such a step then save no registers for its slow path. A keeping call goes
// through a constant pointer to the function, never through a lazy-binding
// stub of a shared library, which does not keep every register.
#pragma once

namespace kernel {

template <class... Args>
using KeepingCall = void(__attribute__((preserve_most)) *)(Args...);

}  // namespace kernel
