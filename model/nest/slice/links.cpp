// The links of the slice L2 model that its methods follow without a test: only
// the parameter file sets them, and its pointers are untyped, so one left
// unset or pointing at another kind of object stops the start-up with its
// path rather than a null or stray access later.
#include <cstdio>
#include <string>

#include "kernel/parms/name_tables.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/slice/slice_model.hpp"

namespace model::slice_model {
namespace {

namespace type = kernel::type_id;

// The back pointer to the L2 of an object of the type.
struct BackLink {
  std::int64_t type;
  const char* name;
  const FatPtr& (*field)(const void* object);
};

constexpr BackLink kBackLinks[] = {
    {type::core, "interconnect",
     [](const void* o) -> const FatPtr& { return static_cast<const core*>(o)->interconnect; }},
    {type::slice, "interconnect",
     [](const void* o) -> const FatPtr& { return static_cast<const slice*>(o)->interconnect; }},
    {type::L3slice, "source_L2",
     [](const void* o) -> const FatPtr& { return static_cast<const L3slice*>(o)->source_L2; }},
};

const BackLink& back_link_of(std::int64_t t) {
  for (const BackLink& b : kBackLinks)
    if (b.type == t) return b;
  return kBackLinks[0];
}

// A back stall of 2 or more makes a return wait for a decision of its arbiter
// that is only made after it, so it starts over for ever.
void require_back_stalls(const Inst_stall_tag (&stalls)[2][2], const char* name) {
  for (int c = 0; c < 2; ++c)
    for (int s = 0; s < 2; ++s)
      if (u(stalls[c][s].back) >= 2)
        nest::stop("ERROR: the slice L2 model's L2 has %s[%d][%d].back %llu; a back stall must be 0 or 1\n", name, c, s,
                   static_cast<unsigned long long>(stalls[c][s].back));
}

// The object a pointer leads to; an unset one stops the run.
void* required(const FatPtr& p, const std::string& path, std::int64_t t) {
  void* object = linked(p, path.c_str(), t);
  if (!object)
    nest::stop("ERROR: the slice L2 model's L2 has no %s reference; the parameter file must set it\n", path.c_str());
  return object;
}

}  // namespace

void* linked(const FatPtr& p, const char* path, std::int64_t t) {
  if (!p.addr || !p.hdr) return nullptr;
  if (p.hdr->type == t) return p.addr;
  const char* name = kernel::structure_name(p.addr);
  const char* is = kernel::type_name(p.hdr->type);
  nest::stop(
      "ERROR: the slice L2 model's L2 has a %s reference to %s (type %s); the parameter file must point it at a "
      "structure of type %s\n",
      path, name ? name : "an unnamed structure", is ? is : "unknown", kernel::type_name(t));
}

void require_slice_model(const L2& l2) {
  for (const Link& link : kLinks) {
    void* object = required(link.field(l2), link.path, link.type);
    const BackLink& back = back_link_of(link.type);
    required(back.field(object), std::string(link.path) + "." + back.name, type::L2);
  }
  linked(l2.stat_, "stat", type::stat);
  require_back_stalls(l2.inst_stall, "inst_stall");
  require_back_stalls(l2.datu_stall, "datu_stall");
}

}  // namespace model::slice_model
