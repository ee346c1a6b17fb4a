// The per-cycle store line of the slice model, for watching its store path by
// eye: core 0's holdoff, where its last store went and its store counts per
// slice, then for each slice core 0's store-pipe stages and store queue and
// the slice's RCQ, in one row of characters.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/slice/slice_model.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace slice_model;

constexpr std::int64_t kSyncSlice = 99998;  // store_to_slice of a cycle with a sync

// The letter code: 'a' + (v mod 26), and the same with 0 as '.'.
char letter(std::int64_t v) { return static_cast<char>('a' + u(v) % 26); }
char letter_or_dot(std::int64_t v) { return v == 0 ? '.' : letter(v); }

// The code of a queue entry: 2 when used, plus its flag; above 3 prints
// nothing.
std::uint64_t entry_code(std::int64_t used, std::int64_t flag) { return (used != 0 ? 2 : 0) + u(flag); }

void print_core(const core& k) {
  std::printf("%s", k.dstore_holdoff == 1 ? "|*" : "|.");
  const std::int64_t s = k.sstat_store.store_to_slice;
  if (s < kSyncSlice)
    std::printf("%d|=", nest::w(s));
  else
    std::printf("%s", s == kSyncSlice ? "S|=" : ".|=");
  for (const Slice_info_tag& i : k.slice_info) std::printf("(%d%d)", nest::w(i.dstore_count), nest::w(i.dstore_count2));
  std::printf("=>||");
}

void print_slice(const slice& s) {
  const Core_tag& q = s.core[0];
  std::printf("%c%c%c", letter_or_dot(q.stpipe1), letter_or_dot(q.stpipe2), letter_or_dot(q.stpipe3));
  std::printf("%c:%c:", letter_or_dot(q.stpipe4), letter_or_dot(q.stpipeA));
  std::printf("%c|=%d=>|", letter_or_dot(q.stpipeB), nest::w(q.stq_num_dstore_delayed));
  for (const Stq_tag& b : q.stq) {
    static constexpr const char* kMarks[] = {"..", "?.", "D", "G"};
    const std::uint64_t code = entry_code(b.used, b.gathering);
    if (code > 3) continue;
    std::printf("%s", kMarks[code]);
    if (code >= 2) std::putchar(letter(b.stq_seq));
  }
  std::putchar('|');
  for (const Rcq_tag& e : s.rcq) {
    const std::uint64_t code = entry_code(e.used, e.for_store);
    if (code <= 1) std::putchar('.');
    if (code == 2) std::putchar('*');
    if (code == 3) std::putchar(letter(e.rcq_seq));
  }
  std::printf("||");
}

Task<> store_dump_update(Ctx c) {
  const L2& l2 = *c.self<L2>();
  for (;;) {
    std::printf("%6.1f: ", pass_time());
    print_core(*deref<core>(l2.cpu[0].interface));
    for (const Interface_tag& s : l2.slice) print_slice(*deref<slice>(s.interface));
    std::putchar('\n');
    co_await wait_for(1);
  }
}

const bool defined = define_method<&store_dump_update>(methods::L2::store_dump_update_L2ctrl);

}  // namespace
}  // namespace model
