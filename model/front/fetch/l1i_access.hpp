// The L1I access agent's state as its steps share it, and the decisions of
// its nest-wait step that need no wait: what a coverage code asks for and
// whether a new nest request can go out.
#pragma once

#include <cstdint>

#include "model/front/fetch/ring.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::fetch {

struct Access {
  ifetch_unit& ifu;
  ref& r;
  Group& g;  // the group's buffer
  L1Icache& ic;
  gps& nest;
  stat_& st;
  int t;
};

// What the access does next: end; wait one cycle and run the nest-wait step
// again; wait `cycles`, take a port turn and look up again; hand itself over
// to a new nest request; or stop on a value outside the modelled range.
struct Next {
  enum Kind { End, Again, Relookup, Request, Bad } kind;
  std::int64_t cycles = 0;
};

// The answer of the request coverage check (codes 0 to 6, the covering
// request in r.u).
Next act_on_coverage(Access& a, std::int64_t code, std::int64_t now);

// A new request: the line may have arrived meanwhile, a nest tag must be free
// and no other request may be on its way out.
Next new_request(Access& a, std::int64_t now);

// The first free nest tag, or -1.
std::int64_t free_nest_tag(const gps& nest, std::int64_t now);

}  // namespace model::fetch
