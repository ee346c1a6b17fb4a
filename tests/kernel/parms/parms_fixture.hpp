// A fresh kernel with the model's structure types and a fresh parameter file
// for each test, and helpers that read shipped or written parameter files.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "decode/settings/settings.hpp"
#include "kernel/agents.hpp"
#include "kernel/parms/parm_file.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "kernel/structures.hpp"
#include "model/meta/structure_catalog.hpp"
#include "model/meta/vocabulary.hpp"
#include "support/random/random_streams.hpp"

namespace parms_test {

class ParmsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel::reset();
    kernel::install_type_catalog(&model_type_catalog());
    kernel::reset_parameter_file();
    decode::settings() = decode::Settings{};
    zero_markov();
  }
  void TearDown() override { kernel::install_type_catalog(nullptr); }

  // read_parms on a file, with the driver's argument vector.
  static int read(const std::string& path, const std::string& workload = "webshop") {
    std::string args[] = {"corvane", path, "1000", workload};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data()};
    return read_parms(4, argv);
  }

  static std::string shipped(const char* name) { return std::string("testdata/parms/") + name; }

  // Writes a parameter file for one case and returns its path.
  static std::string written(const std::string& text) {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    std::string path = ::testing::TempDir() + "case_" + name + ".parms";
    std::ofstream(path) << text;
    return path;
  }

  template <class T>
  static T* instance(const char* name) {
    return static_cast<T*>(lookup_Tvar(name));
  }
};

}  // namespace parms_test
