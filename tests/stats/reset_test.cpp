// The statistics reset: which counters it clears, the bases it notes, the
// order of its line on the two streams and the instruction mix it prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "stats/cleared_counters.hpp"
#include "stats/report.hpp"
#include "stats_fixture.hpp"
#include "support/pages/pages.hpp"

namespace {

using namespace stats::spans;
using stats::Span;

// The object is treated as one flat array of 64-bit words, so a stray write to a counter that no
// table entry names still shows up in the comparison.
constexpr std::size_t kWords = sizeof(model::stat_) / sizeof(std::int64_t);

// Never 0 for a word index: word 0 gives 1, word 3 gives 22. A cleared word therefore can't pass
// for a kept one, and neighbours differ.
std::int64_t pattern(std::size_t word) { return static_cast<std::int64_t>(word) * 7 + 1; }

// Peels off the outermost dimension and puts its size in front of the inner ones, so T[9][150]
// gives {9, 150}. A type that is no array ends the recursion with an empty list.
template <class T>
std::vector<int> extents() {
  if constexpr (std::is_array_v<T>) {
    std::vector<int> inner = extents<std::remove_extent_t<T>>();
    inner.insert(inner.begin(), static_cast<int>(std::extent_v<T>));
    return inner;
  } else {
    return {};
  }
}

// The words of the statistics object that the table's entries cover, found by
// decoding each element's flat position into its indices.
class ClearedWords {
 public:
  ClearedWords(const model::stat_& s, int traces) : base_(reinterpret_cast<const char*>(&s)), traces_(traces) {}

  // Spans apply to the leading dimensions in order; dimensions without one count whole, so an
  // empty list marks the entire member. An element of several words is marked in full.
  template <class T>
  void part(const T& member, std::initializer_list<Span> spans) {
    const std::vector<int> dims = extents<T>();
    const std::size_t element_words = sizeof(std::remove_all_extents_t<T>) / sizeof(std::int64_t);
    const std::size_t elements = sizeof(T) / sizeof(std::remove_all_extents_t<T>);
    for (std::size_t flat = 0; flat < elements; ++flat) {
      if (!inside(flat, dims, spans)) continue;
      for (std::size_t w = 0; w < element_words; ++w) cleared_[word_of(&member) + flat * element_words + w] = true;
    }
  }

  // Every word of every element but the kept field's.
  template <class E, std::size_t n>
  void except(const E (&member)[n], const std::int64_t& kept_of_first) {
    part(member, {});
    // The field's offset in words within the first element, which is the same in each later
    // element.
    const std::size_t kept = word_of(&kept_of_first) - word_of(&member[0]);
    for (std::size_t k = 0; k < n; ++k) cleared_[word_of(&member[k]) + kept] = false;
  }

  bool operator[](std::size_t word) const { return cleared_[word]; }

 private:
  // The pointer must lie inside the object given to the constructor, as the result is its distance
  // from the object's start.
  std::size_t word_of(const void* p) const {
    return static_cast<std::size_t>(static_cast<const char*>(p) - base_) / sizeof(std::int64_t);
  }

  // Arrays are stored row by row, so the last index comes out first. With dims {9, 150}, flat 290
  // gives 290 % 150 = 140, then 290 / 150 = 1: element [1][140].
  bool inside(std::size_t flat, const std::vector<int>& dims, std::initializer_list<Span> spans) const {
    for (int d = static_cast<int>(dims.size()) - 1; d >= 0; --d) {
      const int index = static_cast<int>(flat % dims[d]);
      flat /= dims[d];
      // Must follow the division above: a dimension without a span restricts nothing, but its
      // share of the flat position still has to be taken off.
      if (d >= static_cast<int>(spans.size())) continue;
      const Span& s = spans.begin()[d];
      // Both ends are inclusive. The upper one may depend on the dimension's size and the number
      // of traces.
      if (index < s.first || index > s.last_index(dims[d], traces_)) return false;
    }
    return true;
  }

  const char* base_;
  int traces_;
  std::vector<bool> cleared_ = std::vector<bool>(kWords);
};

class Reset : public StatsTest {
 protected:
  std::int64_t* words() { return reinterpret_cast<std::int64_t*>(stat); }

  void fill() {
    for (std::size_t w = 0; w < kWords; ++w) words()[w] = pattern(w);
  }

  // Captures both streams only to keep the reset's output out of the test log; the text is
  // dropped.
  void reset(double time) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    zero_stats(time);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
  }
};

TEST_F(Reset, ClearsExactlyTheCountersOfTheTable) {
  for (int traces : {1, 2}) {
    p.number_of_traces = traces;
    // Needed in each round, as the previous reset left zeros that would hide a counter it failed
    // to clear.
    fill();
    // Non-zero bytes, so that the zeros expected of the page tables below can only come from the
    // reset.
    std::memset(&page_size_tables(), 0x5A, sizeof(PageSizeTables));
    reset(3.0);

    ClearedWords table(*stat, traces);
// The included list expands into calls on the local table through these three macros, which must
// be defined before it and have no use after it.
#define WHOLE(name) table.part(stat->name, {});
#define PART(name, ...) table.part(stat->name, {__VA_ARGS__});
#define EXCEPT(name, field) table.except(stat->name, stat->name[0].field);
#include "stats/cleared_counters.def"
#undef WHOLE
#undef PART
#undef EXCEPT
    int wrong = 0;
    // Stops after ten wrong words, so one bad entry for a large array doesn't flood the output.
    for (std::size_t w = 0; w < kWords && wrong < 10; ++w) {
      const std::int64_t expected = table[w] ? 0 : pattern(w);
      if (words()[w] != expected) {
        ++wrong;
        ADD_FAILURE() << "traces " << traces << ": word " << w << " is " << words()[w] << ", not " << expected;
      }
    }

    // The edges named for the reset, read from the object itself.
    EXPECT_EQ(stat->PMU[0][19].count, 0);
    // Row 1 belongs to the second thread: cleared with two traces, kept with one.
    EXPECT_EQ(stat->PMU[1][0].count == 0, traces == 2);
    EXPECT_NE(stat->PMU[7][19].count, 0);
    EXPECT_NE(stat->CMPL_WAIT[8][140].count, 0);
    EXPECT_NE(stat->CMPL_WAIT_NOWAIT[8][0].count, 0);
    // Counted as they happen, the all-threads rows go with the threads' rows.
    EXPECT_EQ(stat->LHS_STATS[8][31].count, 0);
    EXPECT_EQ(stat->fx_ready[8][1][100].count, 0);
    EXPECT_EQ(stat->fx_no_unit[8].number, 0);
    EXPECT_EQ(stat->ICpre_GPS[3][1][1][19].count, 0);  // a fourth thread's row as the first's
    EXPECT_EQ(stat->EAT[0][24].count, 0);
    EXPECT_EQ(stat->PREFETCH_GPS_CLQ[9].count, 0);
    // The patterns are positive, so the sum is 0 only if each of the counters is.
    EXPECT_EQ(stat->uTHROTTLE[600].count + stat->uTHROTTLE2[26].count + stat->uTHROTTLE3[0].count, 0);
    EXPECT_EQ(stat->UNIT_DSP_SIDE[4][0][3].count, 0);
    EXPECT_NE(stat->UNIT_DSP_SIDE[4][1][0].count, 0);
    EXPECT_EQ(stat->bcctr[100].count, 0);
    EXPECT_NE(stat->bcctr[100].trr, 0);
    // Counts of cycles and events whole, with every decode slot and thread.
    EXPECT_EQ(stat->POWER_DECODE_STALL[9][9].count + stat->POWER_DECODE_FLUSH2[9].count, 0);
    EXPECT_EQ(stat->POWER_CRU_ISS[2].count + stat->POWER_DPF[5].count + stat->POWER_FLUSH_TIME[11].count, 0);
    EXPECT_EQ(stat->PURR50[7].count + stat->PURRlast[7].count + stat->POWER_BR_COMPL[7][3].count, 0);
    EXPECT_EQ(stat->DS[8][1][529].count + stat->IC[1][1][19].count + stat->RUVAN_GPS_L3[2][9][49].count, 0);
    EXPECT_EQ(stat->tessel_ramps[1][9][19].count + stat->tessel_count_which_ramp[9].count, 0);
    // The ramp settings, the victim choice's running average and the isync
    // flags are the model's.
    EXPECT_NE(stat->tessel_ramps[0][9][19].count, 0);
    EXPECT_NE(stat->DcacheHit[24].count, 0);
    EXPECT_NE(stat->isync_dispatched[7].count, 0);
    EXPECT_EQ(stat->RUVAN_GPS_MISC[39].count, 0);
    EXPECT_NE(stat->RUVAN_GPS_MISC[40].count, 0);
    EXPECT_EQ(stat->inserted_branches[7].count, 0);
    EXPECT_EQ(stat->number_of_comp_brs[7].count, 0);
    EXPECT_NE(stat->print_count, 0);
    EXPECT_NE(stat->print_trace[7].number, 0);
    EXPECT_NE(stat->zero_count, 0);
    for (const auto& table_of_pages : {page_size_tables().i_page_size_trace, page_size_tables().i_page_size_all,
                                       page_size_tables().d_page_size_trace, page_size_tables().d_page_size_all})
      for (int row = 0; row < kPageRows; ++row)
        for (int column = 0; column < kPageColumns; ++column) EXPECT_EQ(table_of_pages[row][column], 0);
  }
}

TEST_F(Reset, NotesTheBasesOfTheFollowingReports) {
  std::int64_t sum = 0;
  for (int t = 0; t < 8; ++t) {
    // Distinct per thread, so swapped bases would show as well as truncated ones.
    stat->print_trace[t].number = (std::int64_t{1} << 31) + t;  // past what 32 bits hold
    sum += stat->print_trace[t].number;
  }
  reset(12.3456789);
  const stats::ReportState& s = stats::report_state();
  EXPECT_EQ(s.reports_since_reset, 1);
  // The literal is a float because the time is kept at float precision; the double 12.3456789
  // would not compare equal.
  EXPECT_EQ(s.reset_time, 12.3456789f);
  EXPECT_EQ(s.reset_inst_base, sum);
  for (int t = 0; t < 8; ++t) EXPECT_EQ(s.reset_thread_base[t], stat->print_trace[t].number);
}

// Both streams write through one log, each piece marked by its stream.
class StreamLog {
 public:
  StreamLog() : saved_out_(stdout), saved_err_(stderr) {
    // Text still buffered goes to the real stream before the swap.
    std::fflush(stdout);
    stdout = open_stream(out_);
    stderr = open_stream(err_);
  }
  ~StreamLog() {
    // The log's streams are closed while the log's members still exist, then the saved ones
    // return.
    std::fclose(stdout);
    std::fclose(stderr);
    stdout = saved_out_;
    stderr = saved_err_;
  }
  const std::string& text() const { return text_; }

 private:
  struct Stream {
    StreamLog* log;
    const char* mark;
  };

  FILE* open_stream(Stream& s) {
    s.log = this;
    // The cookie points into this object, so the log must stay at its address while the streams
    // are open.
    FILE* f = fopencookie(&s, "w", {nullptr, &StreamLog::write, nullptr, nullptr});
    // Unbuffered, so pieces reach the log in the order they were written; buffers would hold them
    // back until a flush and lose the order between the streams.
    std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
  }

  static ssize_t write(void* cookie, const char* data, std::size_t size) {
    Stream& s = *static_cast<Stream*>(cookie);
    // Compares pointers, and adds a mark only when the stream changes: "a" and "b" on standard
    // error, then "c" on standard output, give "[err]ab[out]c".
    if (s.log->last_ != s.mark) s.log->text_ += s.mark;
    s.log->last_ = s.mark;
    s.log->text_.append(data, size);
    // Reports the whole piece as taken; a smaller count would read as a write error.
    return static_cast<ssize_t>(size);
  }

  FILE* saved_out_;
  FILE* saved_err_;
  Stream out_{nullptr, "[out]"};
  Stream err_{nullptr, "[err]"};
  const char* last_ = nullptr;
  std::string text_;
};

TEST_F(Reset, ItsLineReachesStandardErrorFirst) {
  std::string text;
  {
    // The inner block restores the real streams before the check, so a failure message doesn't end
    // up in the log.
    StreamLog log;
    zero_stats(7.5);
    text = log.text();
  }
  EXPECT_EQ(text, "[err]ZERO STATS at 7.500000 new time is 0.0000\n[out]ZERO STATS at 7.500000 new time is 0.0000\n");
}

TEST_F(Reset, InstructionMixOfTheTracesInUse) {
  const struct {
    int traces;
    const char* out;
  } cases[] = {
      {1,
       "\nReset stats - Instruction mix before reset:\n"
       "k=0, this is the print_imix\nNo instructions counted.\n"},
      {2,
       "\nReset stats - Instruction mix before reset:\n"
       "Instruction histogram for trace 0.\nk=0, this is the print_imix\nNo instructions counted.\n"
       "Instruction histogram for trace 1.\nk=1, this is the print_imix\nNo instructions counted.\n"
       "Instruction histogram for both traces.\nNo instructions counted.\n"},
  };
  // The mix tables load the decode tables from the working directory.
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(CORVANE_DECODE_DATA);
  for (const auto& c : cases) {
    p.number_of_traces = c.traces;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    print_reset_imix();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    testing::internal::GetCapturedStderr();
  }
  // Reached even after a mismatch, since EXPECT_EQ doesn't leave the test; later tests get their
  // working directory back.
  std::filesystem::current_path(here);
}

}  // namespace
