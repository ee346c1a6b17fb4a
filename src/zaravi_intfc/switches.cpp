/*
 * Owns the one set of recovery maps and changes the switches that the rest of the interface reads.
 * With the debug switch on, store() and lookup() first print the map's size and the key to stderr,
 * and the switch setters announce themselves there.
 */
#include "src/zaravi_intfc/switches.hpp"

#include <cstdio>

#include "src/zaravi_intfc/zaravi_intfc.hpp"

ZaraviRecoveryMaps& zaravi_recovery_maps() {
  static ZaraviRecoveryMaps maps;
  return maps;
}

namespace {

void print_access(const ZaraviRecoveryMap& map, std::uint64_t key) {
  if (zaravi_switches().debug)
    std::fprintf(stderr, "%s size = %llu, lookup with 0x%016llx\n", map.name,
                 static_cast<unsigned long long>(map.values.size()), static_cast<unsigned long long>(key));
}

void announce(const char* text) {
  if (zaravi_switches().debug) std::fprintf(stderr, "%s\n", text);
}

}  // namespace

void ZaraviRecoveryMap::store(std::uint64_t key, std::uint64_t value) {
  print_access(*this, key);
  values[key] = value;
  seen[key] = 1;
}

// A miss leaves *value untouched, yet seen[key] inserts a zero entry, so seen can grow while
// values, whose size the debug line prints, does not.
bool ZaraviRecoveryMap::lookup(std::uint64_t key, std::uint64_t* value) {
  print_access(*this, key);
  if (seen[key] == 0) return false;
  *value = values[key];
  return true;
}

void ZaraviRecoveryMap::clear() {
  values.clear();
  seen.clear();
}

void zaravi_reset_interface() {
  zaravi_switches() = ZaraviSwitches{};
  ZaraviRecoveryMaps& maps = zaravi_recovery_maps();
  maps.rpn.clear();
  maps.vsid.clear();
  maps.pagesize.clear();
}

void zaravi_debug_on() {
  // The switch goes on before the message here, and off after it in zaravi_debug_off(), because
  // announce() prints only while the switch is on.
  zaravi_switches().debug = true;
  announce("Set zaravi_debug_on()");
}
void zaravi_debug_off() {
  announce("Set zaravi_debug_off()");
  zaravi_switches().debug = false;
}
void zaravi_use_map_on() {
  announce("Set use_map_on()");
  zaravi_switches().use_map = true;
}
void zaravi_use_map_off() {
  announce("Set use_map_off()");
  zaravi_switches().use_map = false;
}
void zaravi_recover_trans_on() {
  announce("Set zaravi_recover_trans_on()");
  zaravi_switches().recover_trans = true;
}
void zaravi_recover_trans_off() {
  announce("Set zaravi_recover_trans_off()");
  zaravi_switches().recover_trans = false;
}
