// Fuzzing the bc+8 side-file readers: the input as a side file of either
// version, read by the plain and the Cosk variant. The first byte chooses.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/parms/run_parameters.hpp"
#include "support/bcplus8/side_file.hpp"
#include "tests/fuzz/stop_guard.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string path = fuzz::write_input("side.bcp8", data + 1, size - 1);
  const std::size_t slash = path.rfind('/');
  setenv("TRACEDIR", path.substr(0, slash + 1).c_str(), 1);
  bcplus8::SideFile& s = bcplus8::side_file();
  s = bcplus8::SideFile{};
  std::snprintf(s.name, sizeof s.name, "%s", path.c_str() + slash + 1);
  kernel::RunParameters& p = kernel::run_parameters;
  p.bc_plus8_file_ver = data[0] & 1;
  p.bc_plus8_cosk = (data[0] >> 1) & 3;
  fuzz::returns((data[0] & 8) != 0 ? bcplus8::read_side_file_cosk : bcplus8::read_side_file);
  if (s.file != nullptr) std::fclose(s.file);
  s.file = nullptr;
  return 0;
}
