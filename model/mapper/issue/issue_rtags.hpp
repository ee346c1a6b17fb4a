// The two issue-tag tables, one per register class that has one, as the
// allocation, the releases, the check and the dumps see them.
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/common/operation.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::issue_rtags {

inline constexpr std::int64_t kNoIssueRtag = 999999999;  // issue_rtag_i of an op that holds no tag
inline constexpr int kRtagRows = std::extent_v<decltype(mapper::gpr_issue_rtag)>;  // thread groups of the build
inline constexpr int kRtagEntries = std::extent_v<decltype(mapper::gpr_issue_rtag), 1>;
static_assert(std::is_same_v<decltype(mapper::gpr_issue_rtag), decltype(mapper::fpr_issue_rtag)>);

// A class's table, the op's group field that picks its row, and the table's
// name in the lines.
struct RtagClass {
  std::int64_t reg_class;
  Gpr_issue_rtag_tag (mapper::*table)[kRtagRows][kRtagEntries];
  std::int64_t inst::*group;
  const char* name;
};
inline constexpr RtagClass kRtagClasses[] = {
    {0, &mapper::gpr_issue_rtag, &inst::trace_grup, "gpr_issue_rtag"},
    {1, &mapper::fpr_issue_rtag, &inst::trace_grup_vsx, "fpr_issue_rtag"},
};

// The row of a thread group: its low bit (the one row of the one-thread build).
constexpr int rtag_row(std::int64_t group) { return kRtagRows == 1 ? 0 : static_cast<int>(group & 1); }

// Whether any of the op's three targets is a register of the class.
inline bool writes_class(const inst& op, std::int64_t k) {
  return reg_class(op.reg_write_A) == k || reg_class(op.reg_write_B) == k || reg_class(op.reg_write_C) == k;
}

}  // namespace model::issue_rtags
