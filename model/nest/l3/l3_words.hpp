// The L3's geometry (4096 congruence classes of 56 ways, a tag of 25 address
// bits, 32 data banks), its own commands, the states of a castout entry and
// the room of a slice's command queue.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {

constexpr std::int64_t l3_class(std::int64_t addr) { return (addr >> 7) & 0xfff; }
constexpr std::int64_t l3_tag(std::int64_t addr) { return (addr >> 7) & 0x1ffffff; }
constexpr std::int64_t l3_bank(std::int64_t addr) { return (addr >> 7) & 0x1f; }

// The commands the L3 adds to a slice's command queue.
constexpr std::int64_t kInstall = 8;
constexpr std::int64_t kVictimCastout = 9;

// States of a castout entry: eligible for the directory, or rejected for want
// of a victim-castout machine or an install machine.
constexpr std::int64_t kEligible = 0;
constexpr std::int64_t kWaitsForVictimCastout = 11;
constexpr std::int64_t kWaitsForInstall = 12;

// The `cast_out` word of a castout entry (and of its install command) when
// the L2 way it left held no line: castout policy 3 casts out an invalid
// victim too, under an address made from the requester's class. Its install
// takes an L3 way like any other but leaves it without a line, so that no
// read of that address hits there.
constexpr std::int64_t kNoLineCastout = 1;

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
