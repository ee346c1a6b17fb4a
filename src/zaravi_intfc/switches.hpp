// Program-wide switches and translation recovery maps of the trace interface.
#pragma once

#include <cstdint>
#include <unordered_map>

struct ZaraviSwitches {
  bool debug = false;
  bool use_map = false;
  bool recover_trans = true;
};
inline ZaraviSwitches& zaravi_switches() {
  static ZaraviSwitches switches;
  return switches;
}

// One recovery map with its seen map: a key is known once the seen map has it.
struct ZaraviRecoveryMap {
  explicit ZaraviRecoveryMap(const char* map_name) : name(map_name) {}

  const char* name;
  std::unordered_map<std::uint64_t, std::uint64_t> values;
  std::unordered_map<std::uint64_t, std::uint64_t> seen;

  void store(std::uint64_t key, std::uint64_t value);
  // True and the value when the key is known; a miss marks the key unseen (0).
  bool lookup(std::uint64_t key, std::uint64_t* value);
  void clear();
};

struct ZaraviRecoveryMaps {
  ZaraviRecoveryMap rpn{"rpn_map"};            // page -> RPN
  ZaraviRecoveryMap vsid{"vsid_map"};          // page -> VSID
  ZaraviRecoveryMap vsid_rpn{"vsid_rpn_map"};  // RPN -> VSID
  ZaraviRecoveryMap pagesize{"pagesize_map"};  // page -> log2 page size
  ZaraviRecoveryMap pagesize_rpn{"pagesize_rpn_map"};  // RPN -> log2 page size
};
ZaraviRecoveryMaps& zaravi_recovery_maps();

// Resets the switches and empties the page maps, as each command-line scan does.
void zaravi_reset_interface();

// A page of an effective address.
constexpr std::uint64_t zaravi_page(std::uint64_t address) { return address >> 12; }
