// The opcode library's two disassemblers: one line of assembler text, without
// a line end, for an instruction word in an ISA type 0 to 7 (0 union, 1 ppc,
// 2 ppc32, 3 embedded, 4 Selk, 5 Irlo, 6 Irlo2, 7 Talum). Both need opc_init;
// before it every word gives "???".
//
// A word that decodes to no form gives "???" whatever the ISA type; an ISA
// type outside 0 to 7 writes "ERROR: Illegal (unrecognized) ISA type... " and
// the type to standard error and leaves the buffer as it was; a form that is
// not a member of the ISA type gives "??? ILLEGAL". Otherwise the text is the
// mnemonic, blanks to ten characters but at least two, and the operands.
#pragma once

#include <cstdint>

// The buffer both write into: the longest text and its zero byte.
inline constexpr int OPC_TEXT_BYTES = 36;

// The mnemonic the ISA type gives the form; branch displacements in
// instruction words.
void opc_dis_isa(std::int32_t isa, std::uint32_t word, char* text);

// The union mnemonic in every ISA type; branch displacements in bytes, and a
// few operands as the assembler writes them (the doubleword rotates' 6-bit
// mask, fcpsgn's floating-point sources, the VMX convert and splat forms'
// immediate between their registers).
void opc_disas_isa(std::int32_t isa, std::uint32_t word, char* text);
