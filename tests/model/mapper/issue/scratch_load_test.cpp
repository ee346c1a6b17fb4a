// Loading a queue entry into a scratch operation: the fields the issue tests
// read, and the scratch's source pointers counted in their targets whether
// they move within the structures they point into or to other ones.
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/scratch_load.hpp"

#include "model/mapper/issue/issue_words.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

class ScratchLoad : public IssueTest {
 protected:
  model::inst scratch{};
  Header scratch_header{};  // the scratch's own header: never counted

  // The scratch's source fields that point into `target`.
  int sources_into(const Header* target) const {
    int n = 0;
    for (const model::Inst_read_tag& r : scratch.read) n += r.rename.hdr == target;
    return n;
  }
};

TEST_F(ScratchLoad, TheScratchTakesTheEntrysFieldsAndSourcesCountedInTheirTargets) {
  // Each row is an entry loaded after the one above: where its five sources
  // point ('o' the statistics, 'l' the L1 cache, 'm' the mapper, '-' nowhere).
  struct Row {
    const char* what;
    const char* targets;
  };
  const Row rows[] = {
      {"into empty sources", "ll-o-"},
      {"within the same structures", "ll-o-"},
      {"some into other structures", "lo-m-"},
      {"all into other structures or none", "-lmol"},
      {"none", "-----"},
  };
  const std::int32_t out_refs = header_of(out)->refcount, l1d_refs = header_of(l1d)->refcount;
  int serial = 0;
  for (const Row& row : rows) {
    model::Fx_slot_tag& e = fx_entry(*map, 1, 7);
    e.iid = 100 + ++serial;
    e.opcode_fx = serial;
    e.tstamp_retry = 2 * serial;
    for (int k = 0; k < 5; ++k) {
      void* addr = nullptr;
      Header* hdr = nullptr;
      switch (row.targets[k]) {
        case 'o': addr = &out->mail[serial * 5 + k], hdr = header_of(out); break;
        case 'l': addr = &l1d->LMQ[(serial + k) % 16], hdr = header_of(l1d); break;
        case 'm': addr = &fx_entry(*map, 0, serial), hdr = header_of(map); break;
        default: break;
      }
      ptr_assign(&e.read_alt[k].rename, header_of(map), addr, hdr);
      e.read_alt[k].inst_wid = serial * 10 + k;
    }
    const std::int32_t out_before = header_of(out)->refcount, l1d_before = header_of(l1d)->refcount;
    const int out_fields = sources_into(header_of(out)), l1d_fields = sources_into(header_of(l1d));

    model::issue::load_fx_entry(scratch, &scratch_header, e, e.read_alt);

    EXPECT_EQ(scratch.id, e.iid) << row.what;
    EXPECT_EQ(scratch.opcode, serial) << row.what;
    EXPECT_EQ(scratch.cycle_in_q, 2 * serial) << row.what;
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(scratch.read[k].rename.addr, e.read_alt[k].rename.addr) << row.what << ", source " << k;
      EXPECT_EQ(scratch.read[k].rename.hdr, e.read_alt[k].rename.hdr) << row.what << ", source " << k;
      EXPECT_EQ(scratch.read[k].inst_wid, serial * 10 + k) << row.what << ", source " << k;
    }
    EXPECT_EQ(header_of(out)->refcount - out_before, sources_into(header_of(out)) - out_fields) << row.what;
    EXPECT_EQ(header_of(l1d)->refcount - l1d_before, sources_into(header_of(l1d)) - l1d_fields) << row.what;
  }
  // The entry's own pointers are counted as the rows wrote them, the scratch's
  // as it holds them now: nothing.
  for (auto& r : fx_entry(*map, 1, 7).read_alt) ptr_assign(&r.rename, header_of(map), nullptr, nullptr);
  EXPECT_EQ(header_of(out)->refcount, out_refs);
  EXPECT_EQ(header_of(l1d)->refcount, l1d_refs);
}

}  // namespace
}  // namespace issue_test
