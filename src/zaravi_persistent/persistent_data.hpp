// Persistent trace data: tagged values that stay in force from the file header
// that sets them until another header changes or invalidates them.
#pragma once

#include <cstdint>
#include <string>

#include "src/zaravi/zaravi_record.hpp"

// The persistent indices, each with the tag a trace must declare for it:
// X(enumerator, index).
#define ZARAVI_PERSISTENT_INDICES(X) \
  X(PARTITION, 0)                    \
  X(TASKS, 1)                        \
  X(CACHEWARMING, 2)

#define ZARAVI_PD_ENUMERATOR(name, index) name = index,
enum PD_Types : unsigned { ZARAVI_PERSISTENT_INDICES(ZARAVI_PD_ENUMERATOR) };
#undef ZARAVI_PD_ENUMERATOR

#define ZARAVI_PD_COUNT(name, index) +1
constexpr unsigned PD_COUNT = 0 ZARAVI_PERSISTENT_INDICES(ZARAVI_PD_COUNT);
#undef ZARAVI_PD_COUNT

// A value header with this index invalidates every value.
constexpr unsigned PD_INVALIDATE_ALL = 255;

// One persistent index. A copy is a fresh element.
struct QPD_elem {
  std::uint64_t value = 0;
  std::string tag;
  std::string description;
  bool valid = false;
  bool defined = false;

  QPD_elem() = default;
  QPD_elem(const QPD_elem&) {}
  QPD_elem& operator=(const QPD_elem&) { return *this = QPD_elem(); }
  QPD_elem& operator=(QPD_elem&&) = default;
};

// The check a stop on what a trace holds runs first: it names a trace whose
// decompressor failed and answers whether one did, when the stop then ends
// the run with status 1 (damaged bytes, not a trace's own fault). The reader
// installs it.
void set_persistent_damage_check(bool (*check)());

// The persistent data of one trace file.
class ZARAVI_PERSISTENT_DATA {
 public:
  bool is_defined(PD_Types index) const { return elems_[index].defined; }
  bool is_defined(unsigned index) const { return is_defined(int_to_PDType(index)); }
  bool is_valid(PD_Types index) const { return elems_[index].valid; }
  bool is_valid(unsigned index) const { return is_valid(int_to_PDType(index)); }
  std::uint64_t get_value(PD_Types index) const { return elems_[index].value; }
  std::uint64_t get_value(unsigned index) const { return get_value(int_to_PDType(index)); }
  std::string get_tag(PD_Types index) const { return elems_[index].tag; }
  std::string get_tag(unsigned index) const { return get_tag(int_to_PDType(index)); }
  std::string get_description(PD_Types index) const { return elems_[index].description; }
  std::string get_description(unsigned index) const { return get_description(int_to_PDType(index)); }

  // Stop the program with status 255 for an index above the largest one.
  static void check_bounds(unsigned index);
  static PD_Types int_to_PDType(unsigned index);
  // The tag a trace must declare for the index; stops with status 255 for any other.
  static const char* expected_tag(unsigned index);

  // Fed by the reader from file headers with persistent data.
  void update_tag(unsigned index, std::uint16_t length, const std::uint8_t* text);
  void update_descr(unsigned index, std::uint16_t length, const std::uint8_t* text);
  void update_value(unsigned index, std::uint64_t value);

 private:
  // Stops with status 255 when a description or value arrives before the tag.
  void require_defined(unsigned index, const char* what) const;

  QPD_elem elems_[PD_COUNT];
};

// Header builders of a trace writer. The buffers of annotation_declare belong
// to the caller.
ZARAVI_FILE_HDR annotation_declare(const std::string& unused, unsigned index, const std::string& description,
                                   std::uint8_t size);
ZARAVI_FILE_HDR annotation_write(unsigned index, std::uint64_t value);
ZARAVI_FILE_HDR annotation_invalidate();
