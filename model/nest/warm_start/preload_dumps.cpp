// Warm-start dumps of the L1.5, L2 and L3 directories on standard output, as
// parameter-file lines that take effect after the later run's
// "structure NEWG Gps" line. The L1.5 and L2 write their valid lines, the L3
// every way that holds an address.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/preload_lines.hpp"
#include "model/inventory/steps.hpp"
#include "model/meta/vocabulary.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace preload;

// One line of a dumped field: its format and the field.
template <class Entry>
struct Field {
  const char* format;
  std::int64_t Entry::*member;
};

constexpr Field<L1_5_dir_tag> kL15Fields[] = {
    {"   assign_num L1_5_dir[%d][%d].valid            %d\n", &L1_5_dir_tag::valid},
    {"   assign_num L1_5_dir[%d][%d].addrx            %d\n", &L1_5_dir_tag::addrx},
    {"   assign_num L1_5_dir[%d][%d].Haddrx           %d\n", &L1_5_dir_tag::Haddrx},
    {"   assign_num L1_5_dir[%d][%d].tstamp           %d\n", &L1_5_dir_tag::tstamp},
    {"   assign_num L1_5_dir[%d][%d].PF               %d\n", &L1_5_dir_tag::PF},
    {"   assign_num L1_5_dir[%d][%d].l_flags          %d\n", &L1_5_dir_tag::l_flags},
    {"   assign_num L1_5_dir[%d][%d].line_state       %d\n", &L1_5_dir_tag::line_state},
};

constexpr Field<L2_dir_tag> kL2Fields[] = {
    {"   assign_num L2_dir[%d][%d].valid            %d\n", &L2_dir_tag::valid},
    {"   assign_num L2_dir[%d][%d].addrx            %d\n", &L2_dir_tag::addrx},
    {"   assign_num L2_dir[%d][%d].Haddrx           %d\n", &L2_dir_tag::Haddrx},
    {"   assign_num L2_dir[%d][%d].tstamp           %d\n", &L2_dir_tag::tstamp},
    {"   assign_num L2_dir[%d][%d].lru              %d\n", &L2_dir_tag::lru},
    {"   assign_num L2_dir[%d][%d].l_flags          %d\n", &L2_dir_tag::l_flags},
    {"   assign_num L2_dir[%d][%d].line_state       %d\n", &L2_dir_tag::line_state},
    {"   assign_num L2_dir[%d][%d].PF               %d\n", &L2_dir_tag::PF},
};

constexpr Field<L3_dir_tag> kL3Fields[] = {
    {"   assign_num L3_dir[%d][%d].addrx               %d\n", &L3_dir_tag::addrx},
    {"   assign_num L3_dir[%d][%d].Haddrx              %d\n", &L3_dir_tag::Haddrx},
    {"   assign_num L3_dir[%d][%d].tstamp              %d\n", &L3_dir_tag::tstamp},
};

// Writes the fields of every entry [set][way] of the directory that `kept`
// selects, the set and way counted in the agent's `dummy` and `dummy1`.
template <class Dir, class Entry, std::size_t N, class Keep, class More>
void dump_entries(const Dir& dir, ctrl& d, const Field<Entry> (&fields)[N], Keep kept, More more) {
  for (d.dummy = 0; d.dummy < rows_of<Dir>; ++d.dummy)
    for (d.dummy1 = 0; d.dummy1 < columns_of<Dir>; ++d.dummy1) {
      const Entry& e = dir[d.dummy][d.dummy1];
      if (!kept(e)) continue;
      for (const Field<Entry>& f : fields) {
        d.dummy2 = e.*f.member;
        entry_line(f.format, d.dummy, d.dummy1, d.dummy2);
      }
      more(e);
    }
}

void header(const char* level) {
  std::printf("# START %s CONTENTS DUMP at %10.0f\n# structure NEWG Gps\n", level, pass_time());
}
void footer(const char* level) { std::printf("# STOP  %s CONTENTS DUMP\n\n", level); }

constexpr auto kValid = [](const auto& e) { return e.valid != 0; };
constexpr auto kNothingMore = [](const auto&) {};

void dump_L1_5_preload(Ctx c) {
  header("L1.5");
  dump_entries(c.self<gps>()->L1_5_dir, *c.data<ctrl>(), kL15Fields, kValid, kNothingMore);
  footer("L1.5");
}

void dump_L2_preload(Ctx c) {
  header("L2");
  dump_entries(c.self<gps>()->L2_dir, *c.data<ctrl>(), kL2Fields, kValid, kNothingMore);
  footer("L2");
}

void dump_L3_preload(Ctx c) {
  ctrl& d = *c.data<ctrl>();
  header("L3");
  const auto sector_line = [&d](const L3_dir_tag& e) {
    d.dummy3 = 0;
    std::printf("   assign_num L3_dir[%d][%d].sector[%d].valid    %d\n", low32(d.dummy), low32(d.dummy1),
                low32(d.dummy3), low32(e.sector[0].valid));
  };
  dump_entries(c.self<gps>()->L3_dir, d, kL3Fields, [](const L3_dir_tag& e) { return e.addrx != 0; }, sector_line);
  footer("L3");
}

const bool defined = define_method<&dump_L1_5_preload>(methods::gps::dump_L1_5_preload_ctrl) &&
                     define_method<&dump_L2_preload>(methods::gps::dump_L2_preload_ctrl) &&
                     define_method<&dump_L3_preload>(methods::gps::dump_L3_preload_ctrl);

}  // namespace
}  // namespace model
