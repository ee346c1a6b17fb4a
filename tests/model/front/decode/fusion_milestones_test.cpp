// The pipe-viewer milestones of a fused pair: producer 1302, consumer 1303,
// in the builds with scroll prints only (this source is built both ways).
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "kernel/build_config.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "tests/model/front/decode/decode_fixture.hpp"

namespace decode_test {
namespace {

using Milestone = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;  // context id, value; milestone

// Reads n bytes, most significant first: 00 05 16 gives 0x516, or 1302. The caller keeps at + n
// within the buffer, and n may be at most 4.
std::uint32_t big_endian(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int k = 0; k < n; ++k) v = v << 8 | b[at + k];
  return v;
}

// Walks the stream record by record. A file that cannot be opened yields an empty list, the same
// as a stream without milestones.
std::vector<Milestone> milestones(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
  }
  std::vector<Milestone> out;
  std::uint32_t id = 0, value = 0;
  for (std::size_t at = 0; at + 4 <= bytes.size();) {
    const int op = bytes[at] & 0xFE;
    // These records set the current context id and value. Both persist across the loop, because a
    // milestone record carries just its own number and belongs to the last pair set.
    if (op == 0x06 || op == 0x16) {
      id = big_endian(bytes, at + 1, 3);
      value = big_endian(bytes, at + 4, 4);
    }
    if (op == 0x40) out.emplace_back(id, value, big_endian(bytes, at + 1, 3));
    // Bits 2 and 3 of the op give the extra 4-byte words: 0x06 has one, so 8 bytes, and 0x40 has
    // none, so 4.
    at += 4 * (1 + ((op >> 2) & 3));
  }
  return out;
}

class MILESTONE_SUITE : public DecodeTest {};

TEST_F(MILESTONE_SUITE, AFusedPairWritesItsMilestonesInScrollBuildsOnly) {
  map->fuse_any = 1;
  // Empties the table so that the producer logged below is the one writer the consumer can match.
  for (auto& e : map->regs_written[0]) e.reg = ring::kNoRegister;
  Inst_tag& producer = u->decode_buf[0].inst[0];
  Inst_tag& consumer = u->decode_buf[0].inst[1];
  producer = plain(30, 0x1000);
  producer.opcode = 14;
  producer.reg_write_A = 5;
  consumer = plain(31, 0x1004);
  consumer.opcode = 31;
  consumer.opcode_ext = 103;
  consumer.reg_read_B = 5;
  // The name differs by build, so the two builds do not overwrite each other's stream in a shared
  // temp directory.
  const std::string stream = testing::TempDir() + "fusion_" + (kScrollPrints ? "scroll" : "quiet") + ".pipe";
  init_file_writer(stream.c_str(), (testing::TempDir() + "fusion.id").c_str());
  init_expipe_24_32();
  set_auto_stats(kPipeWrite);
  point(d->inst_2, producer);
  sub_call(m::ifetch_unit::log_depend_regs_ctrl);
  point(d->inst_2, consumer);
  EXPECT_EQ(sub_call(m::ifetch_unit::check_fusion_regs_ctrl), 1);
  set_auto_stats(kPipeOff);
  // Closed before milestones() opens the same path, so that buffered output is in the file.
  close_file_writer();
  if (kScrollPrints)
    EXPECT_EQ(milestones(stream), (std::vector<Milestone>{{100, 30, 1302}, {100, 31, 1303}}));
  else
    EXPECT_TRUE(milestones(stream).empty());
  EXPECT_EQ(st->FUSION[1].count, 1);
}

}  // namespace
}  // namespace decode_test
