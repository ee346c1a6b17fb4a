// Fuzzing the trace reader: every record of the input, as a trace file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "src/zaravi/zaravi.hpp"
#include "tests/fuzz/stop_guard.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A newer major version warns and reads on instead of stopping.
  setenv("ZARAVI_NO_ABORT_ON_VERSION", "1", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (stream == nullptr) return 0;
  // One slot for every input: the library never hands a slot out twice.
  if (_ZARAVI_Open_fp(stream, ZARAVI_READ, 0) != 0) return 0;
  fuzz::returns([] {
    ZARAVI_RECORD rec{};
    while (ZARAVI_FnextRecord(0, &rec) == 0) {
    }
  });
  ZARAVI_Fclose(0);
  return 0;
}
