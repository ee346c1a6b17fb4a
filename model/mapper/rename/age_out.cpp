// Age-out of register-cache values that nobody uses: a sweep marks the valid
// ways without a use mark, a scan picks one due way per thread group at a
// time, and a service casts it out into the SAR when the group completes
// groups and has castout room. GPR age-out is not started (the per-cycle
// agent runs the FPR sweeps only); its methods are built like the FPR ones.
#include <bit>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/rename/amc_access.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace rename;
namespace mm = methods::mapper;

// The cache, the service record and the methods of a class.
struct AgeClass {
  std::int64_t cls;
  int marked_event;
  int aged_event;
};
constexpr AgeClass kGprAge{kGprClass, 65, 63};
constexpr AgeClass kFprAge{kFprClass, 66, 64};

auto& cache_of(mapper& m, std::int64_t cls, std::int64_t g) {
  return cls == kGprClass ? m.amc_gpr[half(g)] : m.amc_fpr[half(g)];
}

Amc_ageout_buffer_fpr_tag& service_of(mapper& m, std::int64_t cls, std::int64_t g) {
  return cls == kGprClass ? m.amc_ageout_buffer_gpr[half(g)] : m.amc_ageout_buffer_fpr[half(g)];
}

// The ways whose age-out mark may be set, a bit a place (row * 2 + way) by
// class and group half: set with the mark, dropped once the scan finds the
// way unmarked, so that the scan reads only marked ways (none on most
// cycles). Only the sweep sets a mark; a mapper the bits do not name (its
// creation serial) starts with every place to be looked at.
struct AgeMarks {
  std::int32_t serial = 0;
  std::uint64_t ways[2][2] = {};
};
AgeMarks age_marks;

std::uint64_t& marks_of(mapper& m, std::int64_t cls, std::int64_t g) {
  const std::int32_t serial = header_of(&m)->serial;
  if (age_marks.serial != serial) age_marks = {serial, {{~0ULL, ~0ULL}, {~0ULL, ~0ULL}}};
  return age_marks.ways[cls == kGprClass ? 0 : 1][half(g)];
}

constexpr std::uint64_t place_bit(int row, int w) { return std::uint64_t{1} << (row * 2 + w); }

template <const AgeClass& A>
bool set_age_out(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  stat_& st = stat_of(&m);
  const std::int64_t g = op->trace_grup;
  if (amc_gate(st))
    std::fprintf(stderr, "Checking AGE_OUT - amc_%s[%d] trace_grup %d amc_age_out[%d][%d].count %d at %f\n",
                 class_name(A.cls), static_cast<int>(g), static_cast<int>(g), static_cast<int>(op->a),
                 static_cast<int>(op->b), static_cast<int>(op->c), pass_time());
  auto& cache = cache_of(m, A.cls, g);
  for (int row = 0; row < 32; ++row)
    for (int w = 0; w < 2; ++w) {
      Amc_gpr_tag& way = cache[row][w];
      if (way.valid == 0 || way.age_out != 0 || way.usage != 0) continue;
      way.age_out = 1;
      marks_of(m, A.cls, g) |= place_bit(row, w);
      if (amc_gate(st))
        std::fprintf(stderr, "SET AGE_OUT - amc_%s[%d][%d][%d] reg %d at %f\n", class_name(A.cls),
                     static_cast<int>(g), row, w, static_cast<int>(way.reg_amc), pass_time());
      count_event(st.AMC_stats, g, op->trace, A.marked_event);
    }
  return true;
}

bool service_idle(mapper& m, std::int64_t cls, std::int64_t g) {
  const Amc_ageout_buffer_fpr_tag& s = service_of(m, cls, g);
  return s.count == 0 && s.last_xtime + 2 < now();
}

bool due(const Amc_gpr_tag& way, std::int64_t now) { return way.age_out != 0 && way.valid != 0 && way.locked < now; }

// Starts the class's service for a due way of group g.
void start_service(mapper& m, Ctx c, std::int64_t cls, std::int64_t g, int row, int w) {
  inst* op = c.data<inst>();
  const Amc_gpr_tag& way = cache_of(m, cls, g)[row][w];
  op->x = g;
  op->w = row;
  op->y = w;
  op->b = way.reg_amc;
  op->c = way.trace_amc;
  if (amc_gate(stat_of(&m)))
    std::fprintf(stderr, "TRY Castout_old - clear amc_%s[%d][%d][%d] (trace %d reg %d) at %f\n", class_name(cls),
                 static_cast<int>(g), row, w, static_cast<int>(op->c), static_cast<int>(op->b), pass_time());
  service_of(m, cls, g) = {1, now()};
  spawn_on_copy(cls == kGprClass ? mm::service_gpr_age_out_inst : mm::service_fpr_age_out_inst, c.agent_data,
                c.object);
}

// Whether the way of a marked place is due; an unmarked way loses its bit.
bool marked_due(const Amc_gpr_tag& way, std::uint64_t& marks, std::uint64_t bit, std::int64_t t) {
  if (way.age_out != 0) return due(way, t);
  marks &= ~bit;
  return false;
}

// Starts the service of the first due way of group g among the classes
// whose service is idle: row by row, way by way, the FPR way before the GPR
// way of a place, over the places whose way may be marked.
void start_first_due(mapper& m, Ctx c, int g, bool fpr_idle, bool gpr_idle) {
  const std::int64_t t = now();
  const auto& fpr = cache_of(m, kFprClass, g);
  const auto& gpr = cache_of(m, kGprClass, g);
  std::uint64_t& fpr_marks = marks_of(m, kFprClass, g);
  std::uint64_t& gpr_marks = marks_of(m, kGprClass, g);
  for (std::uint64_t look = (fpr_idle ? fpr_marks : 0) | (gpr_idle ? gpr_marks : 0); look != 0; look &= look - 1) {
    const int k = std::countr_zero(look);
    const std::uint64_t bit = std::uint64_t{1} << k;
    const int row = k / 2;
    const int w = k % 2;
    if (fpr_idle && (fpr_marks & bit) != 0 && marked_due(fpr[row][w], fpr_marks, bit, t))
      return start_service(m, c, kFprClass, g, row, w);
    if (gpr_idle && (gpr_marks & bit) != 0 && marked_due(gpr[row][w], gpr_marks, bit, t))
      return start_service(m, c, kGprClass, g, row, w);
  }
}

// Per thread group with an idle service, the first due way; the four-thread
// build also looks at the GPR way of each place.
bool amc_clear_old(Ctx c) {
  mapper& m = *c.self<mapper>();
  const int groups = static_cast<int>(std::size(m.amc_fpr));
  for (int g = 0; g < groups; ++g) {
    const bool fpr_idle = service_idle(m, kFprClass, g);
    const bool gpr_idle = kFourThreads && service_idle(m, kGprClass, g);
    if (fpr_idle || gpr_idle) start_first_due(m, c, g, fpr_idle, gpr_idle);
  }
  return true;
}

template <const AgeClass& A>
Task<> service_age_out(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  stat_& st = stat_of(&m);
  const std::int64_t g = op->x;
  Amc_gpr_tag& way = cache_of(m, A.cls, g)[op->w][op->y];
  const auto fail_line = [&](const char* why) {
    if (amc_gate(st))
      std::fprintf(stderr, "FAIL Castout old - %s clear amc_%s[%d][%d][%d] (trace %d reg %d)", why,
                   class_name(A.cls), static_cast<int>(g), static_cast<int>(op->w), static_cast<int>(op->y),
                   static_cast<int>(op->c), static_cast<int>(op->b));
  };
  const auto at_time = [&] {
    if (amc_gate(st)) std::fprintf(stderr, " at %f\n", pass_time());
  };
  if (m.cmpl_active[half(g)].xtime < now() - 2) {
    fail_line("CMPL");
    at_time();
  } else if (castout_count(m, g) >= castout_maximum(g)) {
    fail_line("FULL");
    at_time();
  } else if (way.reg_amc != op->b || way.trace_amc != op->c || way.valid == 0 || way.age_out == 0) {
    fail_line("GONE");
    if (amc_gate(st))
      std::fprintf(stderr, " found valid %d age_out %d (trace %d reg %d)", static_cast<int>(way.valid),
                   static_cast<int>(way.age_out), static_cast<int>(way.trace_amc), static_cast<int>(way.reg_amc));
    at_time();
  } else {
    const auto cast = [&](auto& pool, auto& sar) {
      op->a = oldest_value_entry(pool, op->b, op->c, kLeastBound);
      if (op->a >= 0) copy_to_sar(pool[op->a], sar[op->c][op->b]);
    };
    if (A.cls == kGprClass) {
      cast(m.gpr_rename[half(g)], m.gpr_sar);
    } else {
      cast(m.fpr_rename[half(g)], m.fpr_sar);
    }
    if (op->a < 0) {
      std::fprintf(stderr,
                   "ERROR: counld not find rename castout old - id %d trace %d replace amc_%s[%d][%d] (trace %d reg "
                   "%d) by reg %d at %f\n",
                   static_cast<int>(op->id), static_cast<int>(op->trace), class_name(A.cls), static_cast<int>(op->w),
                   static_cast<int>(op->y), static_cast<int>(op->c), static_cast<int>(op->b),
                   static_cast<int>(op->reg), pass_time());
      co_await call(A.cls == kGprClass ? mm::print_gpr_all_inst : mm::print_fpr_all_inst, c.object);
      java_exit(pass_time());
    }
    if (amc_gate(st))
      std::fprintf(stderr, "Castout old - clear amc_%s[%d][%d][%d] (trace %d reg %d) %s_index %d at %f\n",
                   class_name(A.cls), static_cast<int>(g), static_cast<int>(op->w), static_cast<int>(op->y),
                   static_cast<int>(op->c), static_cast<int>(op->b), class_name(A.cls), static_cast<int>(op->a),
                   pass_time());
    op->trace = op->c;
    op->trace_grup = g;
    op->trace_grup_vsx = g;
    op->b = A.cls;
    spawn_on_copy(mm::sar_castout_queue_inst, c.agent_data, c.object);
    way.valid = 0;
    way.locked = now() + 2;
    count_event(st.AMC_stats, g, op->c, A.aged_event);
  }
  service_of(m, A.cls, g).count = 0;
}

const bool defined = define_method<&set_age_out<kFprAge>>(mm::amc_set_age_out_fpr_inst) &&
                     define_method<&set_age_out<kGprAge>>(mm::amc_set_age_out_gpr_inst) &&
                     define_method<&amc_clear_old>(mm::amc_clear_old_inst) &&
                     define_method<&service_age_out<kFprAge>>(mm::service_fpr_age_out_inst) &&
                     define_method<&service_age_out<kGprAge>>(mm::service_gpr_age_out_inst);

}  // namespace
}  // namespace model
