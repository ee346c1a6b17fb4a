// Fixed-column lines of "decode.map" from the readable specs.
#pragma once

#include <cstdint>
#include <string>

#include "decode/tables/gen/map_source.hpp"

namespace mapgen {

struct FormNames {
  std::string arch_name, iop_name;
};

// One form line; `record` adds the record-form CR field unless the entry names one.
std::string form_line(const std::string& path, std::uint32_t match, std::uint32_t mask, const EntrySpec& spec,
                      const FormNames& names, bool record);
// One iop line of a microcode group; the header line also carries the group name.
std::string iop_line(const std::string& path, const IopSpec& iop, const std::string& group_name, bool last);

}  // namespace mapgen
