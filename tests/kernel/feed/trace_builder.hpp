// Small zaravi traces for the feed tests, written with the trace writer.
#pragma once

#include <cstdint>
#include <string>

#include "src/zaravi/zaravi.hpp"

namespace feed_test {

class TraceBuilder {
 public:
  // Starts a trace at `path` whose first instruction is at `start`.
  TraceBuilder(const std::string& path, std::uint64_t start);
  ~TraceBuilder();

  TraceBuilder& plain(std::uint32_t word);
  // A record with a data access of `length` bytes at `address`.
  TraceBuilder& access(std::uint32_t word, std::uint64_t address, std::uint16_t length);
  TraceBuilder& branch(std::uint32_t word, bool taken, std::uint64_t target);
  // The next instruction is at `address` without a branch to it.
  TraceBuilder& jump(std::uint64_t address);

 private:
  void write(ZARAVI_RECORD& rec);
  ZARAVI_FDESCR slot_;
};

}  // namespace feed_test
