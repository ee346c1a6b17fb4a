#include "support/power/power_vectors.hpp"

#include <cstdio>

#include "kernel/parms/run_parameters.hpp"
#include "support/power/power_activity.hpp"
#include "support/power/power_output.hpp"

namespace {

constexpr std::size_t kWholeName = 190;
constexpr std::size_t kCutName = 189;
constexpr int kWordBits = 32;

struct VectorWriter {
  bool first_call = true;
  bool restart = false;
  PowerOutput output;
  std::string path;
  std::int32_t values[2][kPowerValues];
  int current = 0;
} writer;

std::string directory() {
  const PowerSettings& s = power_settings();
  const std::int32_t choice = kernel::run_parameters.use_local_bit_dir;
  std::string dir = choice == 0 ? s.power_trace_dir : choice == 2 ? s.bit_vector_dir : "";
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

void write_word(std::uint32_t word) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                                  static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
  writer.output.write(bytes, sizeof bytes, "Error reached EOF on write?\n");
}

void open_file() {
  const kernel::RunParameters& p = kernel::run_parameters;
  const std::string name = p.powr_name.given ? std::string(p.powr_name.text) : power_name_part(power_settings().workload);
  writer.path = directory() + name + ".power.gz";
  writer.output.open(PowerCompressor::Gzip, writer.path);
  std::fprintf(stderr, "[ppc_read_qx] Opened %s, collecting power vectors\n", writer.output.command_line().c_str());
  for (auto& copy : writer.values)
    for (std::int32_t& v : copy) v = 0;
  writer.current = 0;
  power_fill_stats(*power_settings().out, writer.values[0]);
}

}  // namespace

PowerSettings& power_settings() {
  static PowerSettings settings;
  return settings;
}

std::string power_name_part(const std::string& workload) {
  return workload.size() <= kWholeName ? workload : workload.substr(0, kCutName);
}

void request_power_restart() { writer.restart = true; }

void write_power_scroll() {
  if (writer.first_call) {
    writer.first_call = false;
    open_file();
    return;
  }
  if (writer.restart) {
    writer.output.restart();
    std::fprintf(stderr, "[ppc_read_qx] Reset and reopened %s, collecting power vectors\n",
                 writer.output.command_line().c_str());
    writer.restart = false;
  }
  writer.current = 1 - writer.current;
  const std::int32_t* now = writer.values[writer.current];
  const std::int32_t* before = writer.values[1 - writer.current];
  power_fill_stats(*power_settings().out, writer.values[writer.current]);
  std::uint32_t word = 0;
  for (int p = 0; p < kPowerPositions; ++p) {
    word = word << 1 | (power_position_selected(p) && now[p] != before[p] ? 1u : 0u);
    if (p % kWordBits == kWordBits - 1) {
      write_word(word);
      word = 0;
    }
  }
}
