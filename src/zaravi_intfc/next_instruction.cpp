/*
 * Delivers the next instruction of a trace and fills in address translations that its record
 * leaves out. zaravi_get_next_instruction reads until it meets a record that is not speculative, a
 * format error or the end. Depending on the switches, each record read passes through recover,
 * which both learns from it and completes it, so skipped speculative records feed the maps too.
 * The maps are keyed by page or rpn alone, not by trace. At the end the slot is closed here, and a
 * truncated or damaged trace ends the program instead of passing for a complete one.
 */
#include <cstdio>
#include <cstdlib>

#include "src/zaravi/zaravi.hpp"
#include "src/zaravi_intfc/switches.hpp"
#include "src/zaravi_intfc/zaravi_intfc.hpp"

namespace {

// The translation of one address of a record: the next instruction or the data.
struct TranslationSide {
  const char* name;  // as the debug lines name the address
  std::uint64_t page;
  // The presence flags here are copies that the caller must write back, while the pointers lead
  // into the record, so recovered values land there at once.
  bool rpn_present;
  std::uint32_t* rpn;
  bool vsid_present;
  std::uint8_t* vsid;
  bool size_present;
  std::uint8_t* size;
};

void debug_line(const char* format, const char* side, std::uint64_t page) {
  if (zaravi_switches().debug) std::fprintf(stderr, format, side, static_cast<unsigned long long>(page));
}

void debug_recovered(const char* what, const char* side, std::uint64_t page, std::uint64_t value, bool hex) {
  if (!zaravi_switches().debug) return;
  std::fprintf(stderr, hex ? "Recovered lost %s for %s 0x%016llx: 0x%016llx\n" : "Recovered lost %s for %s 0x%016llx: %llu\n",
               what, side, static_cast<unsigned long long>(page), static_cast<unsigned long long>(value));
}

// Fills in the translation the record left out from what earlier records
// showed, and remembers what it gives, when the maps are in use.
void recover(TranslationSide& side) {
  ZaraviRecoveryMaps& maps = zaravi_recovery_maps();
  const bool use_map = zaravi_switches().use_map;
  // The rpn is settled first because the two maps keyed by rpn can be fed only when it is known,
  // be it from the record or from the map.
  bool rpn_known = side.rpn_present;
  std::uint64_t value = 0;
  if (side.rpn_present) {
    if (use_map) maps.rpn.store(side.page, *side.rpn);
  } else {
    debug_line("zaravi missing rpn for %s 0x%016llx\n", side.name, side.page);
    // The lookup runs only with the maps in use; on a miss the field and its flag stay as they
    // were, so the translation still counts as absent.
    if (use_map && maps.rpn.lookup(side.page, &value)) {
      *side.rpn = static_cast<std::uint32_t>(value);
      side.rpn_present = rpn_known = true;
      debug_recovered("rpn", side.name, side.page, value, true);
    }
  }
  if (side.vsid_present) {
    if (use_map) {
      std::uint64_t vsid = get_vsid(side.vsid);
      maps.vsid.store(side.page, vsid);
      // An rpn recovered just above is good enough as a key here, so a record that gives only its
      // vsid still adds to this map.
      if (rpn_known) maps.vsid_rpn.store(*side.rpn, vsid);
    }
  } else {
    debug_line("zaravi missing vsid for %s 0x%016llx\n", side.name, side.page);
    // A vsid taken from the map is not stored again, neither by page nor by rpn; only what a
    // record itself gives is remembered.
    if (use_map && maps.vsid.lookup(side.page, &value)) {
      side.vsid_present = true;
      put_vsid(side.vsid, value);
      debug_recovered("vsid", side.name, side.page, value, true);
    }
  }
  if (side.size_present) {
    if (use_map) {
      maps.pagesize.store(side.page, *side.size);
      if (rpn_known) maps.pagesize_rpn.store(*side.rpn, *side.size);
    }
  } else {
    debug_line("zaravi missing id for %s 0x%016llx\n", side.name, side.page);
    if (use_map && maps.pagesize.lookup(side.page, &value)) {
      side.size_present = true;
      *side.size = static_cast<std::uint8_t>(value);
      // Page sizes are kept as powers of two: a stored 12 stays 12 in the record and is printed as
      // 1 << 12, which is 4096.
      debug_recovered("page size", side.name, side.page, 1ull << value, false);
    }
  }
}

void recover_next_instruction(ZARAVI_RECORD& r) {
  ZARAVI_CONTROL& c = r.header.control;
  TranslationSide side{"next_instruction_ea",       zaravi_page(r.next_instruction_EA),
                       bool(c.next_instruction_RPN_present), &r.next_instruction_RPN,
                       bool(c.next_instruction_VSID_present), r.next_instruction_VSID,
                       bool(c.next_instruction_page_size_present), &r.next_instruction_page_size};
  recover(side);
  // Without this write-back the recovered values would sit in the record while its flags still
  // called them absent, and code that tests the flags would pass them over.
  c.next_instruction_RPN_present = side.rpn_present;
  c.next_instruction_VSID_present = side.vsid_present;
  c.next_instruction_page_size_present = side.size_present;
}

void recover_data(ZARAVI_RECORD& r) {
  ZARAVI_CONTROL& c = r.header.control;
  TranslationSide side{"data_ea",          zaravi_page(r.data_address), bool(c.data_RPN_present), &r.data_RPN,
                       bool(c.data_VSID_present), r.data_VSID,        bool(c.data_page_size_present),
                       &r.data_page_size};
  recover(side);
  c.data_RPN_present = side.rpn_present;
  c.data_VSID_present = side.vsid_present;
  c.data_page_size_present = side.size_present;
}

}  // namespace

int zaravi_get_next_instruction(zaravi_workload_handle_type* wh) {
  const ZaraviSwitches& switches = zaravi_switches();
  if (switches.debug) std::fprintf(stderr, "In zaravi_get_next_instruction(0x%p)\n", static_cast<void*>(wh));
  for (;;) {
    int result = ZARAVI_FnextInstructionRecord(wh->qtfile, &wh->zaravi_record1);
    wh->r = &wh->zaravi_record1;
    ZARAVI_RECORD& r = *wh->r;
    // Without the maps and the debug lines a recovery changes and prints nothing.
    const bool recovers = switches.use_map || switches.debug;
    // The recover_trans switch governs only the next instruction's side; the data side below is
    // recovered without it.
    if (recovers && switches.recover_trans && r.header.control.next_instruction_EA_present) {
      if (switches.debug) std::fprintf(stderr, "In zaravi_get_next_instruction, recover_trans\n");
      recover_next_instruction(r);
    }
    if (recovers && r.header.control.data_address_present) recover_data(r);
    if (switches.debug)
      std::fprintf(stderr,
                   "zaravi_get_next_instruction(0x%p): wh->r=0x%p, (wh->r)->header.instruction=%08X, "
                   "(wh->r)->is_speculative=%d\n",
                   static_cast<void*>(wh), static_cast<void*>(wh->r), r.header.instruction, r.is_speculative);
    if (result == 1) {
      // A trace cut inside a record, one that could not be read and a
      // decompressor that failed must not pass for the trace's end.
      const bool failed = ZARAVI_FreadFailed(wh->qtfile);
      // Whether a read failed has to be asked while the slot is still open, hence before this
      // close, which also reaps the decompressor and tells whether it failed.
      const bool decompressor_failed = ZARAVI_Fclose(wh->qtfile) != 0;
      // A failed read is reported ahead of a failed decompressor, so when both happened only this
      // message appears.
      if (failed) {
        std::fprintf(stderr, "zaravi_intfc:zaravi_get_next_instruction: ERROR: trace %s ended early or could not be read.\n",
                     wh->name.c_str());
        std::exit(1);
      }
      if (decompressor_failed) {
        std::fprintf(stderr,
                     "zaravi_intfc:zaravi_get_next_instruction: ERROR: trace %s is damaged or unreadable (its "
                     "decompressor failed).\n",
                     wh->name.c_str());
        std::exit(1);
      }
      // The slot is closed now but wh->qtfile still holds its number, so the caller must not ask
      // this handle for another instruction.
      return 1;
    }
    // A format error ends the search even on a speculative path.
    if (result != 0 || !r.is_speculative) return result;
  }
}
