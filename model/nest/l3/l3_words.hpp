// The L3's geometry (4096 congruence classes of 56 ways, a tag of 25 address
// bits, 32 data banks) and the room of a slice's command queue.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {

constexpr std::int64_t l3_class(std::int64_t addr) { return (addr >> 7) & 0xfff; }
constexpr std::int64_t l3_tag(std::int64_t addr) { return (addr >> 7) & 0x1ffffff; }
constexpr std::int64_t l3_bank(std::int64_t addr) { return (addr >> 7) & 0x1f; }

// True when the slice's command queue takes `n` more commands.
inline bool command_room(const L3_slice_tag& s, std::int64_t n) {
  return s.command_L3_num + n <= size_of(s.command);
}

// Appends a command to the slice's command queue, ready at `ready_time`;
// the caller has made sure of the room.
inline Request_tag& append_command(L3_slice_tag& s, const Request_tag& from, std::int64_t ready_time) {
  Request_tag& command = s.command[s.command_L3_num++];
  command = from;
  command.ready_time = ready_time;
  return command;
}

}  // namespace model::nest
