#include "support/cmpl_trace/cmpl_trace.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/parms/run_parameters.hpp"
#include "support/cmpl_trace/cmpl_trace_key.hpp"
#include "support/compress/compressed_output.hpp"

namespace {

constexpr int kSlots = 600;
constexpr int kThreads = 8;
constexpr int kTextMode = 1;
constexpr int kBinaryMode = 4;
constexpr int kRecordWords = 13;

struct Writer {
  bool first_call = true;
  compress::CompressedOutput* pipe = nullptr;  // null: standard output
  unsigned char record[kRecordWords * 4];
  char line[64];  // one field
} writer;

const kernel::RunParameters& parms() { return kernel::run_parameters; }

[[noreturn]] void stop(const char* message) {
  std::fputs(message, stderr);
  std::exit(1);
}

// Text into the trace, on standard output or into the compressor.
void put(const char* text) {
  if (writer.pipe != nullptr)
    compress::write_text(writer.pipe, "%s", text);
  else
    std::fputs(text, stdout);
}

// One formatted field of a trace line.
__attribute__((format(printf, 1, 2))) void emit(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(writer.line, sizeof writer.line, format, args);
  va_end(args);
  put(writer.line);
}

void open_output() {
  const kernel::RunParameters& p = parms();
  if (p.stdout_cmpl_trace != 0) {
    std::fputs("[ppc_read_qx] Collecting completion trace in STDOUT.\n", stderr);
    return;
  }
  const std::string path = std::string(p.cmpl_name.given ? p.cmpl_name.text : "cmpl_trace") + ".bz2";
  const std::string command = "bzip2 -9 -c > " + path;
  static const char* const kCompressor[] = {"bzip2", "-9", "-c", nullptr};
  writer.pipe = compress::open_compressed_output(kCompressor, path.c_str());
  if (writer.pipe == nullptr) {
    std::fprintf(stderr, "Error opening %s\n", command.c_str());
    std::exit(1);
  }
  std::fprintf(stderr, "[ppc_read_qx] Opened %s, collecting completion trace.\n", command.c_str());
  if (p.write_cmpl_trace == kTextMode) put(cmpl_trace_key().c_str());
}

int low(std::int64_t v) { return static_cast<int>(v); }
unsigned hex(std::int64_t v) { return static_cast<unsigned>(v); }

bool inside_window(int arch_id, const model::Cmpl_trace_info_tag& slot, double time) {
  const kernel::RunParameters& p = parms();
  switch (p.cmpl_limit) {
    case 1: return p.cmpl_begin <= arch_id && arch_id <= p.cmpl_end;
    case 2: {
      const auto id = static_cast<std::uint64_t>(slot.arch_id);
      return static_cast<std::uint64_t>(static_cast<std::int64_t>(p.cmpl_begin)) <= id &&
             id <= static_cast<std::uint64_t>(static_cast<std::int64_t>(p.cmpl_end));
    }
    case 3: return p.cmpl_begin <= time && time <= p.cmpl_end;
    default: return true;
  }
}

// The slot's fields as the writer uses them (low 32 bits).
struct Entry {
  int it, id, dt, dd, bk, bg, ip, fl, rj, bt;
};

Entry entry_of(const model::Cmpl_trace_info_tag& s) {
  Entry e{low(s.i_trans_src), low(s.i_data_src), low(s.d_trans_src), low(s.d_data_src), low(s.br_type),
          low(s.br_wrong),    low(s.ipage_size), low(s.flush),       low(s.reject),     0};
  e.bt = e.dd != 0 ? static_cast<int>(static_cast<std::uint32_t>(low(s.addr_end)) -
                                      static_cast<std::uint32_t>(low(s.addr)) + 1u)
                   : 0;
  return e;
}

bool selected(const Entry& e) {
  const kernel::RunParameters& p = parms();
  return p.cmpl_all > 0 || (p.cmpl_ierat_miss != 0 && e.it > p.cmpl_ierat_miss) ||
         (p.cmpl_derat_miss != 0 && e.dt > p.cmpl_derat_miss) || (p.cmpl_il1_miss != 0 && e.id > p.cmpl_il1_miss) ||
         (p.cmpl_dl1_miss != 0 && e.dd > p.cmpl_dl1_miss) ||
         (p.cmpl_dl1_miss_exact != 0 && e.dd == p.cmpl_dl1_miss_exact) || (e.bk > 0 && p.cmpl_branches != 0) ||
         (e.bg > 0 && p.cmpl_br_wrong != 0) || (e.rj > 0 && p.cmpl_reject != 0) || (e.fl > 0 && p.cmpl_flush != 0);
}

void put_word(int index, std::uint32_t word) {
  for (int b = 0; b < 4; ++b) writer.record[index * 4 + b] = static_cast<unsigned char>(word >> (8 * b));
}

}  // namespace

model::stat_*& cmpl_trace_stat() {
  static model::stat_* out = nullptr;
  return out;
}

void write_cmpl_trace(int arch_id, int op_id, int iea_low, int ivsid_low, int ivsid_high, int iea_high, double time,
                      int dea_high, int dvsid_low, int dvsid_high, int, int thread, int data_page_size, int dra_low,
                      int dra_high) {
  const kernel::RunParameters& p = parms();
  if (writer.first_call) {
    writer.first_call = false;
    open_output();
  }
  const int completion = static_cast<int>(static_cast<std::int64_t>(time));
  const int row = std::clamp(thread, 0, kThreads - 1);
  model::Cmpl_trace_info_tag& slot = cmpl_trace_stat()->cmpl_trace_info[row][((arch_id % kSlots) + kSlots) % kSlots];
  if (slot.arch_id != arch_id) {
    if (p.bc_plus8 != 0) return;
    std::fprintf(stderr, "id %d found id %d in it spot at cmpl time %d\n", arch_id, low(slot.arch_id), completion);
    std::exit(1);
  }
  const Entry e = entry_of(slot);
  const bool write = inside_window(arch_id, slot, time) && selected(e);
  if (p.write_cmpl_trace == kTextMode) {
    if (write) {
      if (writer.pipe == nullptr) put("CmPlTrAcE -> ");
      emit(" %9d ", arch_id);
      const unsigned columns[16] = {hex(iea_high),          hex(iea_low),          hex(ivsid_high),
                                    hex(ivsid_low),         hex(slot.iaddr_rpn_b), hex(slot.iaddr_rpn_a),
                                    hex(slot.raddr_b),      hex(slot.raddr_a),     hex(dea_high),
                                    hex(slot.xaddr_a),      hex(dvsid_high),       hex(dvsid_low),
                                    hex(slot.daddr_rpn_b),  hex(slot.daddr_rpn_a), hex(dra_high),
                                    hex(dra_low)};
      for (unsigned word : columns) emit("%08x ", word);
      emit("%08x", hex(slot.image));
      const int small[12] = {e.bt, e.it, e.id, e.dt, e.dd, e.bk, e.bg, thread, e.ip, data_page_size, e.fl, e.rj};
      for (int v : small) emit("%4d ", v);
      emit("%8d ", low(slot.inserted_branch_count));
      emit("%11d%11d%11d%11d", low(slot.disp_time), low(slot.issue_time), low(slot.finish_time),
                   completion);
      if (p.cmpl_trace_stores > 0)
        emit(" %9d\n", op_id);
      else
        put("\n");
    }
  } else if (p.write_cmpl_trace == kBinaryMode) {
    if (p.stdout_cmpl_trace != 0) stop("ERROR - a binary completion trace and stdout were selected but that make no sense.\n");
    if (write) {
      const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
      const std::uint32_t words[kRecordWords] = {
          u(arch_id),         u(iea_high), u(iea_low), u(ivsid_high), u(ivsid_low), u(dea_high), hex(slot.xaddr_a),
          u(dvsid_high),      u(dvsid_low), hex(slot.image),
          u(e.bt) << 24 | u(e.it) << 20 | u(e.id) << 16 | u(e.dt) << 12 | u(e.dd) << 8 | u(e.bk) << 6 |
              u(e.bg) << 4 | u(thread),
          u(e.ip) << 24 | u(data_page_size) << 16 | u(e.fl) << 8 | u(e.rj),
          u(completion)};
      for (int i = 0; i < kRecordWords; ++i) put_word(i, words[i]);
      compress::write_bytes(writer.pipe, writer.record, sizeof writer.record, " cant write cmpl trace \n");
    }
  } else {
    std::fprintf(stderr, " write_cmpl_trace_mode = %d ? \n", p.write_cmpl_trace);
    std::exit(1);
  }
  const std::int64_t image = slot.image;
  slot = model::Cmpl_trace_info_tag{};
  slot.image = image;
}

namespace {

void require_text_on_stdout() {
  if (parms().write_cmpl_trace != kTextMode) stop("ERROR: write_cmpl_trace_mode must == 1 when cmpl_trace_stores > 0\n");
  if (parms().stdout_cmpl_trace == 0) stop("ERROR: stdout_cmpl_tracee must == 1 when cmpl_trace_stores > 0\n");
}

}  // namespace

void write_cmpl_trace_st_cmpl(int id, int thread, int hit_code, double time) {
  require_text_on_stdout();
  std::printf("CmPlTrAcE -> STORE_CMPL id %9d thread %2d hit_code %2d at %11d\n", id, thread, hit_code,
              static_cast<int>(static_cast<std::int64_t>(time)));
}

void write_cmpl_trace_st_merge(int id, int thread, int with_id, int with_thread, double time) {
  require_text_on_stdout();
  std::printf("CmPlTrAcE -> STORE_MERGE id %9d thread %2d with id %9d thread %2d at %11d\n", id, thread, with_id,
              with_thread, static_cast<int>(static_cast<std::int64_t>(time)));
}
