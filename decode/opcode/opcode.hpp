// The opcode library: identifies a 32-bit Power instruction word by its
// instruction index (1 to 1889, 0 for a word that matches no form) and
// answers questions about an index: its mnemonic in each instruction-set
// variant (ISA type 0 to 8), its memberships and attributes. It also tests a
// word for legality and encodes a word from an index and operand values.
//
// Index and ISA arguments of the queries must be valid (0 to 1889, 0 to 8);
// they are not checked, as every index the decode yields is valid.
#pragma once

#include <cstdint>

// --- Initialisation -------------------------------------------------------

// Builds every table below once; later calls return at once. Until then every
// word decodes to index 0.
void opc_init();
// Stores `isa` as the current ISA type (read by opc_index only), then opc_init.
void opc_ISA_init(std::int32_t isa);

// The steps of opc_init, in the order it runs them.
void opc_index_init();       // decode table
void opc_enctbls_init();     // SPR and XER-bit resource codes
void opc_spr_init();         // SPR number strings
void opc_vecenctbls_init();  // SPR and XER-bit resource bits
void opc_crm_swap_init();    // CRM swap table
void opc_reg_names_init();   // resource names
void opc_name_hash_init();   // mnemonic hash

// --- Decode table ---------------------------------------------------------

// The slots of primary opcode p start at opc_slot_base[p]; the word's low bits
// selected by opc_slot_mask[p] pick the slot, which holds the index.
inline constexpr int OPC_DECODE_SLOTS = 16000;
extern std::uint16_t opc_slot_base[64];
extern std::uint16_t opc_slot_mask[64];
extern std::uint16_t opc_decode_table[OPC_DECODE_SLOTS];

// Instruction index of a word in the decode table (the same for every ISA type).
inline std::uint16_t opc_decode_index(std::uint32_t word) {
  const std::uint32_t primary = word >> 26;
  return opc_decode_table[opc_slot_base[primary] + (word & opc_slot_mask[primary])];
}

std::uint16_t opc_index(std::uint32_t word);  // in the current ISA type
std::uint16_t opc_ISA_index(std::uint32_t word, std::int32_t isa);
std::uint32_t opc_opcode(std::uint32_t word);  // primary opcode
std::int32_t opc_extended_op(std::uint32_t word);  // -1 where the form has none
std::uint16_t opc_index_for_name(const char* name);  // 0 when unknown; needs opc_init

// --- Names and memberships ------------------------------------------------

const char* opc_name(std::int32_t isa, std::uint16_t index);  // "ILL" for a non-member, null for ISA type 8
const char* opc_ppc_name(std::uint16_t index);
const char* opc_ppc32_name(std::uint16_t index);
const char* opc_selk_name(std::uint16_t index);
const char* opc_irlo_name(std::uint16_t index);
const char* opc_irlo2_name(std::uint16_t index);
const char* opc_talum_name(std::uint16_t index);
int opc_is_in_ISA(std::int32_t isa, std::uint16_t index);        // 1 member, 0 not
int opc_is_in_ISA_typed(std::int32_t isa, std::uint16_t index);  // 0, 1, or 2 for privileged

// --- Attributes by index, and by word (decoded in the decode table) --------

// Bytes one access moves; the multiple and string forms have codes -128 to
// -125, which the index form returns as 128 to 131.
std::uint8_t opc_dlength(std::uint16_t index);
std::int32_t opc_iword_dlength(std::uint32_t word);

// Memory-operation kind: 0 none, 1 store, 2 load, 3 cache or storage control.
std::uint8_t opc_is_memop(std::uint16_t index);
int opc_is_memop_store(std::uint16_t index);
int opc_is_memop_load(std::uint16_t index);
int opc_is_memop_cache(std::uint16_t index);

// Instruction type class, one bit set.
inline constexpr std::uint16_t OPC_ITYPE_OTHER = 0x0001;
inline constexpr std::uint16_t OPC_ITYPE_BRANCH = 0x0002;
inline constexpr std::uint16_t OPC_ITYPE_TRAP = 0x0004;
inline constexpr std::uint16_t OPC_ITYPE_SYSCALL = 0x0008;
inline constexpr std::uint16_t OPC_ITYPE_LOAD = 0x0010;
inline constexpr std::uint16_t OPC_ITYPE_LOAD_MULTIPLE = 0x0020;
inline constexpr std::uint16_t OPC_ITYPE_LOAD_STRING_IMMEDIATE = 0x0040;
inline constexpr std::uint16_t OPC_ITYPE_LOAD_STRING_XER = 0x0080;
inline constexpr std::uint16_t OPC_ITYPE_STORE = 0x0100;
inline constexpr std::uint16_t OPC_ITYPE_STORE_MULTIPLE = 0x0200;
inline constexpr std::uint16_t OPC_ITYPE_STORE_STRING_IMMEDIATE = 0x0400;
inline constexpr std::uint16_t OPC_ITYPE_STORE_STRING_XER = 0x0800;
inline constexpr std::uint16_t OPC_ITYPE_CACHE = 0x1000;
std::uint16_t opc_itypes(std::uint16_t index);
std::uint16_t opc_iword_itypes(std::uint32_t word);

// Instruction format 1 to 25 (I, B, SC, D, DS, DQ, X, XL, XFX, XFL, XS, XO, A,
// M, MD, MDS, txer, VA, VX, VC, Z23, XX1, XX2, XX3, XX4) and operand format.
std::uint8_t opc_iformat(std::uint16_t index);
std::uint8_t opc_iword_iformat(std::uint32_t word);
std::uint8_t opc_ifformat(std::uint16_t index);
std::uint8_t opc_iword_ifformat(std::uint32_t word);

std::uint8_t opc_is_float(std::uint16_t index);
std::uint8_t opc_iword_is_float(std::uint32_t word);
std::uint8_t opc_does_update(std::uint16_t index);
std::uint8_t opc_iword_does_update(std::uint32_t word);
std::uint8_t opc_does_record(std::uint16_t index);
std::uint8_t opc_iword_does_record(std::uint32_t word);

// Functional category: 0 unknown, 1 computational, 2 branch, trap, system call
// and interrupt return, 3 indexed strings and data-stream touches, 4 other
// memory access.
std::uint8_t opc_ff32_cat(std::uint16_t index);
std::uint8_t opc_is_imul(std::uint16_t index);
std::uint8_t opc_is_idiv(std::uint16_t index);

// --- Legality and encoding ------------------------------------------------

// 1 when the word is a well-formed instance of the form it decodes to.
int opc_legal(std::uint32_t word);
// The word of `index` with up to five operands placed in their fields; writes
// an error to standard error and returns 0 for index 0 or above 1889.
std::uint32_t opc_form_iword_from_index_and_operands(std::uint16_t index, const std::int32_t* operands);

// --- Resource tables --------------------------------------------------------

// Resource code of an SPR number and of the XER field holding an XER bit (bit
// 0 the leftmost); 0 where none is listed, -1 for the XER itself.
extern std::int32_t opc_spr_resource_codes[1024];
extern std::int32_t opc_xer_resource_codes[32];
// The same as bits: 1 shifted left by (code AND 31).
extern std::uint32_t opc_spr_resource_bits[1024];
extern std::uint32_t opc_xer_resource_bits[32];
// Entry i is i with its eight bits in reverse order.
extern std::uint8_t opc_crm_swap[256];
// Name of each resource code, and the decimal text of each SPR number.
extern char opc_resource_names[256][8];
extern char opc_spr_strings[1024][8];
