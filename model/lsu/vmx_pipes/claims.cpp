// The claims of pipe cycle 2: the crypto unit that the sides share two by
// two, and with four threads the store-data port of the two kinds of vector
// store and the vector/float port of the complex and the two kinds of float
// operation, shared with the floating-point pipes. A kind marks the cycle at
// issue; when both kinds hold a mark for it, the kind the toggle names loses
// whichever runs first, and the toggle flips.
#include "model/lsu/vmx_pipes/vmx_pipe.hpp"

namespace model::vmx {

namespace {

constexpr std::int64_t kCryptoRing = 8, kPortRing = 10;
constexpr std::int64_t kClaimAhead = 2;  // the mark names the cycle of pipe cycle 2
constexpr std::int64_t kCryptoMilestone = 78, kPortMilestone = 38;
constexpr std::int64_t kCryptoRetry = 2, kPortRetry = 1;

constexpr std::uint64_t kDoubleWord = 0x2000, kQuadWord = 0x8000000;  // store kinds B (side 0) and A (side 1)
constexpr std::uint64_t kVector = 0x8, kSingle = 0x4000000, kDouble = 0x2000000;  // float kinds A (side 0), B (side 1)

bool has(std::int64_t etype, std::uint64_t bits) { return (static_cast<std::uint64_t>(etype) & bits) == bits; }

enum class PortKind { None, A, B };

PortKind port_kind(const View& v) {
  const std::int64_t etype = v.op->etype;
  const std::int64_t side = v.side();
  switch (v.row.member) {
    case Member::Store:
      if (side == 1 && has(etype, kQuadWord)) return PortKind::A;
      if (side == 0 && has(etype, kDoubleWord)) return PortKind::B;
      return PortKind::None;
    case Member::Complex:
      return PortKind::A;
    case Member::Float:
      if (side == 0 && has(etype, kVector | kSingle)) return PortKind::A;
      if (side == 1 && has(etype, kVector | kDouble)) return PortKind::B;
      return PortKind::None;
    default:
      return PortKind::None;
  }
}

}  // namespace

std::optional<Claim> claim_of(const View& v) {
  mapper& m = *v.map;
  stat_& st = *v.st;
  if (v.row.member == Member::Crypto) {
    const std::int64_t pair = v.side() / 2 % 2, other = 1 - pair;
    return Claim{m.vmx_crypto_used[pair], m.vmx_crypto_used[other], kCryptoRing, &m.crypto_toggle, other,
                 kCryptoMilestone, kCryptoRetry, nullptr, nullptr};
  }
  if (!kFourThreads) return std::nullopt;
  const PortKind kind = port_kind(v);
  if (kind == PortKind::None) return std::nullopt;
  const bool a = kind == PortKind::A;
  if (v.store())
    return Claim{a ? m.vmx_block_fp_store_time : m.fp_block_vmx_store_time,
                 a ? m.fp_block_vmx_store_time : m.vmx_block_fp_store_time,
                 kPortRing, &m.block_store_toggle, a ? 0 : 1, kPortMilestone, kPortRetry, nullptr,
                 &st.POWER_VSQ_SD_SQ_CONFLICT};
  const bool counts_issue = a && v.row.member == Member::Float;
  return Claim{a ? m.vmx_block_float_time : m.vmx_block_vmx_time, a ? m.vmx_block_vmx_time : m.vmx_block_float_time,
               kPortRing, &m.block_vmx_toggle, a ? 0 : 1, kPortMilestone, kPortRetry,
               counts_issue ? &st.POWER_VS_ISS : nullptr, &st.POWER_VSQ_VS_FP_CONFLICT};
}

void mark_claim(const View& v) {
  const std::optional<Claim> k = claim_of(v);
  if (!k) return;
  const std::int64_t at = v.now() + kClaimAhead;
  k->own[at % k->ring].xtime = at;
  if (k->issues != nullptr) ++*k->issues;
}

bool claim_lost(const View& v) {
  const std::optional<Claim> k = claim_of(v);
  if (!k) return false;
  if (v.row.member == Member::Crypto) v.op->x = k->loses_at;
  const std::int64_t now = v.now();
  return *k->toggle == k->loses_at && k->other[now % k->ring].xtime == now;
}

}  // namespace model::vmx
