// Shared set-up of the opcode library tests.
#pragma once

#include <gtest/gtest.h>

#include "decode/opcode/opcode.hpp"

class Opcode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { opc_init(); }

  // Index of an ISA type 0 mnemonic; fails the test when it is unknown.
  static std::uint16_t index_of(const char* name) {
    const std::uint16_t index = opc_index_for_name(name);
    EXPECT_NE(index, 0) << name;
    return index;
  }
};
