// Sizes and order of the vocabulary in one thread build, and the C++ spelling
// of its names.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/meta/gen/vocabulary_file.hpp"

namespace vocab {

class Layout {
 public:
  Layout(const Vocabulary& v, int build);

  const Vocabulary& vocabulary() const { return v_; }
  int build() const { return build_; }
  int threads() const { return kBuildThreads[build_]; }

  std::vector<std::int64_t> counts(const Decl& d) const;
  std::int64_t element_words(const Decl& d) const;  // one element
  std::int64_t words(const Decl& d) const;          // every element
  std::int64_t words(const Block& b) const;
  bool holds_pointers(const Decl& d) const;
  bool holds_pointers(const Block& b) const;

  // Record types, each after the record types it holds.
  const std::vector<const Block*>& record_order() const { return order_; }

 private:
  void place(const Block& b);

  const Vocabulary& v_;
  int build_;
  std::map<std::string, std::int64_t> record_words_;
  std::map<std::string, bool> record_pointers_;
  std::vector<const Block*> order_;
};

// The name as C++ spells it: names that are C++ keywords or that system
// headers claim get a trailing underscore.
std::string cxx_name(const std::string& name);

}  // namespace vocab
