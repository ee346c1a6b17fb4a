// Fuzzing the parameter-file reader: the input as a whole parameter file.
#include <cstdint>
#include <string>

#include "decode/settings/settings.hpp"
#include "kernel/agents.hpp"
#include "kernel/parms/parm_file.hpp"
#include "kernel/pool.hpp"
#include "kernel/structures.hpp"
#include "model/meta/structure_catalog.hpp"
#include "support/random/random_streams.hpp"
#include "tests/fuzz/stop_guard.hpp"

namespace {

void read(const std::string& path) {
  std::string args[] = {"corvane", path, "1000", "fuzz"};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data()};
  read_parms(4, argv);
}

// The structures of the input before go back to the pool, so that inputs do
// not add up (a run reads one parameter file and keeps what it makes).
void release_structures() {
  for (Header* h = kernel::structures_head(); h != nullptr;) {
    Header* next = h->next;
    alloc_node(h, static_cast<int>(sizeof(Header) + kernel::type_catalog().user_size[h->type]));
    h = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  release_structures();
  kernel::reset();
  kernel::install_type_catalog(&model_type_catalog());
  kernel::reset_parameter_file();
  decode::settings() = decode::Settings{};
  zero_markov();
  const std::string path = fuzz::write_input("parms", data, size);
  fuzz::returns([&path] { read(path); });
  return 0;
}
