// A pointer read by a load of its own.
//
// The kernel's calls and spawns read the two pointers of their target right
// after the caller has written them, one store each. The compiler makes one
// 16-byte load of two adjacent 8-byte reads copied side by side, and such a
// load cannot take its bytes from two pending stores: it waits until both
// have reached the cache. Read through a volatile access, each pointer is one
// 8-byte load, which its store serves at once.
#pragma once

namespace kernel {

template <class T>
inline T* load_alone(T* const& p) {
  return *static_cast<T* const volatile*>(&p);
}

}  // namespace kernel
