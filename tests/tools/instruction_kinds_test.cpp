// The byte counts the ff converter gives loads and stores against the
// catalogue's data lengths: the model refuses a record that gives more bytes
// than its form's fixed length, so no count the converter writes may exceed it.
#include <gtest/gtest.h>

#include "decode/opcode/opcode.hpp"
#include "decode/opcode/tables.hpp"
#include "tools/traceprep/instruction_kinds.hpp"

namespace {

TEST(InstructionKinds, NoFixedCountExceedsTheFormsDataLength) {
  opc_init();
  int compared = 0;
  for (int i = 1; i < opc_tables::kIndexCount; ++i) {
    const std::uint32_t word = opc_tables::fixed_words[i];
    if (opc_index(word) != i) continue;  // a form whose decode position another form takes over
    const InstrKind kind = itype(word, 0);
    const std::int32_t length = opc_iword_dlength(word);
    if ((kind.kind != Kind::Load && kind.kind != Kind::Store) || kind.bytes == 0 || length <= 0) continue;
    ++compared;
    EXPECT_LE(static_cast<std::int32_t>(kind.bytes), length) << opc_name(0, static_cast<std::uint16_t>(i));
  }
  EXPECT_GT(compared, 100);
}

}  // namespace
