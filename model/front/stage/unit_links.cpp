#include "model/front/stage/unit_links.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/parms/name_tables.hpp"
#include "kernel/parms/parm_file.hpp"
#include "kernel/structures.hpp"
#include "kernel/types.hpp"
#include "model/front/fetch/fetch_build.hpp"

namespace model::stage {
namespace {

namespace type = kernel::type_id;

// A link of a unit type, and the type of unit it must point at. A path with
// "%d" is a per-thread link, checked for each hardware thread.
struct Link {
  std::int64_t owner;
  const char* path;
  std::int64_t target;
};

constexpr Link kLinks[] = {
    {type::ifetch_unit, "stat", type::stat},
    {type::ifetch_unit, "trace_read", type::trace_read},
    {type::ifetch_unit, "mapper", type::mapper},
    {type::ifetch_unit, "cmpl", type::mapper},
    {type::ifetch_unit, "L2", type::L2cache},
    {type::ifetch_unit, "fxu1", type::fx_unit},
    {type::ifetch_unit, "dcache", type::L1Dcache},
    {type::ifetch_unit, "icache", type::L1Icache},
    {type::ifetch_unit, "bru", type::br_unit},
    {type::ifetch_unit, "gps", type::core},
    {type::ifetch_unit, "vmxx", type::vmx_unit},
    {type::ifetch_unit, "newgps", type::gps},
    {type::ifetch_unit, "moi", type::ifetch_unit},
    {type::ifetch_unit, "gpsctrl", type::L2},
    {type::mapper, "traces[%d].ifu", type::ifetch_unit},
    {type::mapper, "traces[%d].trace_read", type::trace_read},
    {type::mapper, "stat", type::stat},
    {type::mapper, "dcache", type::L1Dcache},
    {type::mapper, "icache", type::L1Icache},
    {type::mapper, "bru", type::br_unit},
    {type::mapper, "vmxx", type::vmx_unit},
    {type::mapper, "newgps", type::gps},
    {type::mapper, "gps", type::core},
    {type::mapper, "L2", type::L2cache},
    {type::mapper, "moi", type::mapper},
    {type::mapper, "cluster[0].fxu", type::fx_unit},
    {type::mapper, "cluster[1].fxu", type::fx_unit},
    {type::mapper, "cluster[2].fxu", type::fx_unit},
    {type::mapper, "cluster[3].fxu", type::fx_unit},
    {type::mapper, "cluster[0].fpu", type::fp_unit},
    {type::mapper, "cluster[1].fpu", type::fp_unit},
    {type::mapper, "cluster[2].fpu", type::fp_unit},
    {type::mapper, "cluster[3].fpu", type::fp_unit},
    {type::br_unit, "cmpl", type::mapper},
    {type::br_unit, "stat", type::stat},
    {type::br_unit, "traces[%d].ifu", type::ifetch_unit},
    {type::br_unit, "traces[%d].trace_read", type::trace_read},
    {type::L1Icache, "stat", type::stat},
    {type::fx_unit, "cmpl", type::mapper},
    {type::fx_unit, "dcache", type::L1Dcache},
    {type::fx_unit, "stat", type::stat},
    {type::fx_unit, "gps", type::core},
    {type::fx_unit, "L2", type::L2cache},
    {type::fx_unit, "newgps", type::gps},
    {type::fx_unit, "traces[%d].ifu", type::ifetch_unit},
    {type::fp_unit, "cmpl", type::mapper},
    {type::fp_unit, "dcache", type::L1Dcache},
    {type::fp_unit, "stat", type::stat},
    {type::fp_unit, "gps", type::core},
    {type::fp_unit, "L2", type::L2cache},
    {type::vmx_unit, "cmpl", type::mapper},
    {type::vmx_unit, "stat", type::stat},
    {type::vmx_unit, "dcache", type::L1Dcache},
    {type::L1Dcache, "L2", type::L2cache},
    {type::L1Dcache, "stat", type::stat},
    {type::L1Dcache, "gps", type::core},
    {type::L1Dcache, "cmpl", type::mapper},
    {type::L1Dcache, "newgps", type::gps},
    {type::L1Dcache, "cluster[1].fxu", type::fx_unit},
    {type::L1Dcache, "traces[%d].ifu", type::ifetch_unit},
    {type::L2cache, "stat", type::stat},
    {type::L2cache, "dcache", type::L1Dcache},
    {type::L2cache, "newgps", type::gps},
    {type::core, "stat", type::stat},
    {type::gps, "core_interface", type::core},
    {type::gps, "moi", type::gps},
    {type::gps, "stat", type::stat},
    {type::gps, "cmpl", type::mapper},
    {type::gps, "dcache", type::L1Dcache},
    {type::gps, "traces[%d].ifu", type::ifetch_unit},
};

// "a Mapper instance", "an Ifetch_unit instance": the type by its block name.
std::string instance_of(std::int64_t type) {
  const char* block = kernel::block_name_of_type(static_cast<int>(type));
  const std::string name = block ? block : kernel::type_name(type);
  return (std::string("AEIOUaeiou").find(name[0]) != std::string::npos ? "an " : "a ") + name + " instance";
}

// The link's path for thread t: its "%d" replaced by the thread's number; a
// path without one stands as it is.
const char* thread_path(const char* path, int t, char (&out)[64]) {
  const char* const mark = std::strstr(path, "%d");
  if (!mark) return path;
  const std::size_t head = static_cast<std::size_t>(mark - path);
  std::memcpy(out, path, head);
  char* const end = std::to_chars(out + head, out + sizeof out, t).ptr;
  std::strcpy(end, mark + 2);
  return out;
}

// The name of the structure a set link points at.
std::string name_of(const FatPtr& to) {
  const char* target = kernel::structure_name(user_part(to.hdr));
  return target ? target : "an unnamed structure";
}

// Whether the link `to` is set to a unit of its type.
bool sound(const Link& link, const FatPtr& to) { return to.addr && to.hdr && to.hdr->type == link.target; }

// What is wrong with the link `to` of the unit shown as `unit` at `path`;
// empty when it is set to a unit of its type. The words of a problem are put
// together only for a link found wrong: the start-up calls pass every link of
// every unit.
std::string problem_of(const std::string& unit, const Link& link, const char* path, const FatPtr& to) {
  if (sound(link, to)) return {};
  const std::string needed = "(" + instance_of(link.target) + " is needed)";
  const std::string name = unit + "." + path;
  if (!to.addr || !to.hdr) return name + " is not set " + needed;
  return name + " points at " + name_of(to) + ", " + instance_of(to.hdr->type) + " " + needed;
}

// A per-thread link to a fetch unit must lead to thread t's unit: its
// `trace_if` selects the thread's rows everywhere, and without a unit of
// thread 0 the core's per-cycle steps (the statistics, the hang check, the
// instruction limit) would never run. Empty when it does.
std::string thread_problem(const std::string& unit, const Link& link, const char* path, const FatPtr& to, int t,
                           bool per_thread) {
  if (!per_thread || link.target != type::ifetch_unit) return {};
  const std::int64_t held = static_cast<const ifetch_unit*>(user_part(to.hdr))->trace_if;
  if (held == t) return {};
  return unit + "." + path + " points at " + name_of(to) + ", whose trace_if is " + std::to_string(held) +
         " (the fetch unit of thread " + std::to_string(t) + " is needed)";
}

// Where each link's path lies from the header of a unit of the link's owner
// type, for each thread's path: the vocabulary alone decides it, so each path
// is looked up once in the run, at the first unit of the type checked.
struct Place {
  std::ptrdiff_t offset = 0;
  bool known = false;
};
constinit Place places[std::size(kLinks)][fetch::kBuild.threads];

// The link at `path` of the unit `owner` (link k of the table, thread t's
// path); null when the path names no pointer.
const FatPtr* link_at(Header* owner, std::size_t k, int t, const char* path) {
  Place& place = places[k][t];
  if (!place.known) {
    void* address = nullptr;
    std::int64_t info = 0;
    std::int32_t kind = 0;
    if (!lookup_var_addr(owner, path, &address, &info, &kind) || kind != 7) return nullptr;
    place = {.offset = static_cast<char*>(address) - reinterpret_cast<char*>(owner), .known = true};
  }
  return reinterpret_cast<const FatPtr*>(reinterpret_cast<const char*>(owner) + place.offset);
}

// Calls visit(link, path, to, t, per_thread) for link k of the table on the
// unit `user`, of the link's owner type, for each thread t's path (`to` null
// where the path names no pointer), until a call returns true; whether one
// did.
template <class Visit>
bool any_path(std::size_t k, void* user, Visit visit) {
  const Link& link = kLinks[k];
  const bool per_thread = std::strstr(link.path, "%d") != nullptr;
  for (int t = 0; t < (per_thread ? fetch::kBuild.threads : 1); ++t) {
    char buffer[64];
    const char* const path = thread_path(link.path, t, buffer);
    if (visit(link, path, link_at(header_of(user), k, t, path), t, per_thread)) return true;
  }
  return false;
}

// A unit the check visits, and the name its problems give it.
struct Reached {
  void* user;
  std::string name;
};

// The units the model reaches: the newest structure of each name, and each
// unit a sound link of a reached unit points at. A structure whose name a
// later "structure" line took over is still reached through the links set
// before that line, and is named as an earlier one of its name.
std::vector<Reached> reached_units() {
  std::vector<Reached> units;
  for (const kernel::NamedStructure& unit : kernel::named_structures()) units.push_back({unit.user, unit.name});
  const auto reach = [&units](const Link& link, const char*, const FatPtr* to, int, bool) {
    if (!to || !sound(link, *to)) return false;
    void* const target = user_part(to->hdr);
    if (std::none_of(units.begin(), units.end(), [target](const Reached& r) { return r.user == target; })) {
      const char* const name = kernel::structure_name(target);
      units.push_back({target, std::string("an earlier ") + (name ? name : "unnamed structure")});
    }
    return false;
  };
  for (std::size_t u = 0; u < units.size(); ++u)
    for (std::size_t k = 0; k < std::size(kLinks); ++k)
      if (header_of(units[u].user)->type == kLinks[k].owner) any_path(k, units[u].user, reach);
  return units;
}

}  // namespace

std::string first_bad_unit_link() {
  const std::vector<Reached> units = reached_units();
  std::string problem;
  for (std::size_t k = 0; k < std::size(kLinks); ++k)
    for (const Reached& unit : units)
      if (header_of(unit.user)->type == kLinks[k].owner &&
          any_path(k, unit.user, [&](const Link& link, const char* path, const FatPtr* to, int t, bool per_thread) {
            problem = !to ? "the model's table of links names " + std::string(path) + ", which is no pointer of " +
                                unit.name
                          : problem_of(unit.name, link, path, *to);
            if (problem.empty() && to) problem = thread_problem(unit.name, link, path, *to, t, per_thread);
            return !problem.empty();
          }))
        return problem;
  return {};
}

void require_unit_links() {
  const std::string problem = first_bad_unit_link();
  if (problem.empty()) return;
  const std::string message = "Parm file " + std::string(kernel::parm_file_path()) + ": " + problem + ". Exiting.\n";
  std::fputs(message.c_str(), stderr);
  std::fputs(message.c_str(), stdout);
  std::exit(1);
}

}  // namespace model::stage
