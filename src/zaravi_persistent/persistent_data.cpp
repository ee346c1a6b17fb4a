/*
 * Keeps the tagged values of one trace and builds the file headers that carry such values. On the
 * reading side a tag has to come first and match the expected one; only then are descriptions and
 * values accepted, and a value stays valid until an invalidation. On the writing side
 * annotation_declare() has to come before annotation_write() for the same index, which is tracked
 * in one flag list shared by the whole process. Broken rules end the program.
 */
#include "src/zaravi_persistent/persistent_data.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kFatalStatus = 255;

bool (*damage_check)() = nullptr;

// Damaged compressed bytes are no persistent data.
void stop_if_damaged() {
  // With no check installed this returns and the caller goes on to its own message and status 255;
  // reported damage ends the run here with status 1 instead.
  if (damage_check && damage_check()) std::exit(1);
}

#define ZARAVI_PD_TAG(name, index) #name,
// The tag is found by its position in the list, not by the index argument, so the list has to stay
// in index order from 0 without gaps.
constexpr const char* kExpectedTags[] = {ZARAVI_PERSISTENT_INDICES(ZARAVI_PD_TAG)};
#undef ZARAVI_PD_TAG

// Indices declared for writing by annotation_declare.
std::vector<bool>& write_defined() {
  static std::vector<bool> flags;
  return flags;
}

std::uint8_t* copy_text(const std::string& text) {
  // The array comes from new[] and passes to the caller, who has to release it with delete[]; the
  // extra byte holds a terminating zero that the header lengths leave out.
  auto* bytes = new std::uint8_t[text.size() + 1];
  std::memcpy(bytes, text.data(), text.size());
  bytes[text.size()] = 0;
  return bytes;
}

}  // namespace

void set_persistent_damage_check(bool (*check)()) { damage_check = check; }

void ZARAVI_PERSISTENT_DATA::check_bounds(unsigned index) {
  if (index < PD_COUNT) return;
  stop_if_damaged();
  std::fprintf(stderr, "ERROR: invalid index %u, largest supported index is %u\n", index, PD_COUNT - 1);
  std::exit(kFatalStatus);
}

PD_Types ZARAVI_PERSISTENT_DATA::int_to_PDType(unsigned index) {
  check_bounds(index);
  return static_cast<PD_Types>(index);
}

const char* ZARAVI_PERSISTENT_DATA::expected_tag(unsigned index) {
  if (index < PD_COUNT) return kExpectedTags[index];
  stop_if_damaged();
  std::fprintf(stderr, "Unsupported index %u\n", index);
  std::exit(kFatalStatus);
}

void ZARAVI_PERSISTENT_DATA::update_tag(unsigned index, std::uint16_t length, const std::uint8_t* text) {
  QPD_elem& elem = elems_[int_to_PDType(index)];
  // The last of the length bytes is dropped, so a length of 10 keeps nine characters. The test for
  // 0 matters because -1 would turn into a huge unsigned count.
  elem.tag.assign(reinterpret_cast<const char*>(text), length > 0 ? length - 1 : 0);
  std::printf("Got new tag for index %u : %s\n", index, elem.tag.c_str());
  const char* expected = expected_tag(index);
  if (elem.tag != expected) {
    stop_if_damaged();
    std::fprintf(stderr, "For index %u, trying to set tag to %s but expected tag is %s\n", index, elem.tag.c_str(),
                 expected);
    std::exit(kFatalStatus);
  }
  elem.defined = true;
}

void ZARAVI_PERSISTENT_DATA::require_defined(unsigned index, const char* what) const {
  // The index is not checked here, so callers pass it through int_to_PDType() first.
  if (elems_[index].defined) return;
  stop_if_damaged();
  std::fprintf(stderr, "ERROR: %s for index %u given before its tag was declared\n", what, index);
  std::exit(kFatalStatus);
}

void ZARAVI_PERSISTENT_DATA::update_descr(unsigned index, std::uint16_t length, const std::uint8_t* text) {
  PD_Types type = int_to_PDType(index);
  require_defined(type, "description");
  elems_[type].description.assign(reinterpret_cast<const char*>(text), length);
  std::printf("Got new description for index %u : %s\n", index, elems_[type].description.c_str());
}

void ZARAVI_PERSISTENT_DATA::update_value(unsigned index, std::uint64_t value) {
  // This has to be tested before the bounds check, which would stop the program for 255. Only the
  // valid flags are cleared: tags, descriptions and old values remain, so new values need no new
  // declaration.
  if (index == PD_INVALIDATE_ALL) {
    for (QPD_elem& elem : elems_) elem.valid = false;
    return;
  }
  PD_Types type = int_to_PDType(index);
  require_defined(type, "value");
  elems_[type].value = value;
  elems_[type].valid = true;
}

ZARAVI_FILE_HDR annotation_declare(const std::string&, unsigned index, const std::string& description,
                                   std::uint8_t size) {
  // An index above the largest ends the program here, so below it fits the header's byte and the
  // flag list stays short.
  std::string tag = ZARAVI_PERSISTENT_DATA::expected_tag(index);
  ZARAVI_FILE_HDR hdr{};
  hdr.control.persistent_data_is_present = 1;
  hdr.control.comment_is_present = 1;
  hdr.control.app_spec_data_is_present = 1;
  hdr.persistent_index = static_cast<std::uint8_t>(index);
  hdr.persistent_size = size;
  hdr.comment = copy_text(tag);
  hdr.comment_length = static_cast<std::uint16_t>(tag.size());
  hdr.app_spec_data = copy_text(description);
  hdr.app_spec_data_length = static_cast<std::uint32_t>(description.size());
  std::vector<bool>& defined = write_defined();
  if (defined.size() <= index) defined.resize(index + 1);
  defined[index] = true;
  return hdr;
}

ZARAVI_FILE_HDR annotation_write(unsigned index, std::uint64_t value) {
  const std::vector<bool>& defined = write_defined();
  // The size test comes first because the list only reaches the highest index declared so far;
  // before any declaration it is empty.
  if (index >= defined.size() || !defined[index]) {
    std::fprintf(stderr, "ERROR: tried to write to index %u but that index has not been declared\n", index);
    std::exit(kFatalStatus);
  }
  ZARAVI_FILE_HDR hdr{};
  hdr.control.persistent_data_is_present = 1;
  hdr.persistent_index = static_cast<std::uint8_t>(index);
  hdr.persistent_value = value;
  return hdr;
}

ZARAVI_FILE_HDR annotation_invalidate() {
  ZARAVI_FILE_HDR hdr{};
  hdr.control.persistent_data_is_present = 1;
  hdr.persistent_index = PD_INVALIDATE_ALL;
  return hdr;
}
