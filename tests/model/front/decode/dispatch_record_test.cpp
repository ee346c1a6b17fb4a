// A dispatch agent's record is filled from the instruction record by name:
// every field the two share, the history and prediction blocks whole, and
// nothing of the fields the dispatch record lacks.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "kernel/structures.hpp"
#include "model/meta/structure_catalog.hpp"
#include "model/meta/vocabulary.hpp"
#include "model/meta/vocabulary_tables.hpp"

namespace {

using model::meta::VarEntry;
using model::meta::VocabularyTables;

// Each list is a run of count entries starting at first in one shared table. Returns null when the
// list has no such name, which the test below uses to detect fields that are not shared.
const VarEntry* find(const VocabularyTables& v, std::size_t list, const std::string& name) {
  for (std::uint32_t k = 0; k < v.lists[list].count; ++k)
    if (name == v.entries[v.lists[list].first + k].name) return &v.entries[v.lists[list].first + k];
  return nullptr;
}

TEST(DispatchRecord, TakesEverySharedFieldOfTheInstructionRecord) {
  kernel::install_type_catalog(&model_type_catalog());
  const VocabularyTables& v = model::meta::vocabulary_tables();
  const std::size_t inst_list = kernel::type_id::inst;
  const std::size_t record_list = find(v, kernel::type_id::trace_read, "I")->fields;

  model::Inst_tag record;
  auto* words = reinterpret_cast<std::int64_t*>(&record);
  // Gives each 8-byte word its own value, 1 for the first, 2 for the second and so on, so a word
  // copied from the wrong offset compares unequal.
  for (std::size_t k = 0; k < sizeof record / 8; ++k) words[k] = static_cast<std::int64_t>(k) + 1;
  Header* h = allocate_data_structure(kernel::type_id::inst, 0);
  initialize_data_structure(h);
  copy_record_into_inst(h, record);
  const auto* to = static_cast<const char*>(user_part(h));

  std::set<std::string> not_passed;
  for (std::uint32_t k = 0; k < v.lists[record_list].count; ++k) {
    const VarEntry& field = v.entries[v.lists[record_list].first + k];
    const VarEntry* same = find(v, inst_list, field.name);
    if (same == nullptr) {
      not_passed.insert(field.name);
      continue;
    }
    SCOPED_TRACE(field.name);
    ASSERT_EQ(field.ndims, 0);
    ASSERT_EQ(field.element_size, same->element_size);
    // Offsets in the inst list count from the structure's header, while `to` points just past it,
    // so the header size is taken off. Offsets in the instruction record count from the record
    // itself.
    EXPECT_EQ(std::memcmp(to + same->offset - sizeof(Header), reinterpret_cast<const char*>(&record) + field.offset,
                          field.element_size),
              0);
  }
  // The exact set is compared, so a field added to the instruction record without a counterpart in
  // the dispatch record fails here until it is listed.
  EXPECT_EQ(not_passed, (std::set<std::string>{"arbit_predict", "bht_redirect", "br_confidence", "cracked_stq",
                                               "daddr_rpn_a", "daddr_rpn_b", "fetch_time", "flags", "globl_predict",
                                               "i_name", "i_name2", "iaddr_rpn_a", "iaddr_rpn_b", "ii_name",
                                               "iipage_size", "local_predict", "lsdx", "s_iaddr", "shadow_issue",
                                               "v_iaddr", "valid_time", "validf"}));
  deallocate_data_structure(h);
  garbage_collection();
  // The structure is freed and collected first, while the catalog that describes its type is still
  // installed.
  kernel::install_type_catalog(nullptr);
}

}  // namespace
