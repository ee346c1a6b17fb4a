// The architecture file "quorl.arch": special registers with their serving
// units, the XER and condition-register maps; and the unified register number
// of a traced SPR number.
#pragma once

#include <cstdint>

// 0 when the file was read, 13 when it could not be opened. A negative
// `flags` switches the progress messages on.
std::int32_t read_arch_file(std::int32_t flags);
std::int32_t read_arch_file_hardc(const char* directory, std::int32_t flags);
void build_spr_entry(const char* text);
std::int32_t spr_xlate(std::int32_t spr);
void init_it(const char* map_path, const char* directory);

inline constexpr int kSprMapperSize = 700;
const std::uint32_t* spr_mapper();
const std::int32_t* xer_map();  // ten values
const std::int32_t* cr_map();   // eight values
