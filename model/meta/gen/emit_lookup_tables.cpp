/*
 * Flattens the vocabulary into constant arrays that refer to each other by index. One pass over
 * the structure types, then the records, writes the entries while collecting each list's entry
 * range and the array counts, which are written out afterwards. List 0 is empty, so a field's list
 * index of 0 means it holds no record.
 */
#include <map>
#include <string>
#include <vector>

#include "model/meta/gen/emit.hpp"

namespace vocab {
namespace {

int kind_code(Kind k) {
  switch (k) {
    case Kind::Number:
    case Kind::NumberInfo1:
      return 5;
    case Kind::Pointer:
      return 7;
    case Kind::InternalPointer:
      return 8;
    case Kind::Record:
      break;
  }
  return 4;
}

}  // namespace

void emit_lookup_tables(const Layout& layout, std::ostream& out) {
  const Vocabulary& v = layout.vocabulary();
  std::map<std::string, std::size_t> record_list;
  // Must match the order in which `lists` is filled below: with 3 types, the first record is list
  // 4.
  for (std::size_t i = 0; i < v.records.size(); ++i) record_list[v.records[i].name] = v.types.size() + 1 + i;

  std::vector<const Block*> lists{nullptr};
  for (const Block& t : v.types) lists.push_back(&t);
  for (const Block& r : v.records) lists.push_back(&r);

  emit_banner(layout, out);
  out << "#include \"model/meta/vocabulary_tables.hpp\"\n\n"
         "#include <iterator>\n\n"
         "#include \"kernel/structures.hpp\"\n\n"
         "namespace model::meta {\nnamespace {\n\n"
      << "static_assert(" << v.types.size() << " == kernel::kTypeCount);\n\n";

  std::vector<std::int64_t> counts;
  out << "constexpr VarEntry kEntries[] = {\n";
  std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, 0}};
  std::size_t entry = 0;
  for (std::size_t l = 1; l < lists.size(); ++l) {
    const Block& b = *lists[l];
    out << "    // " << b.name << "\n";
    ranges.push_back({entry, b.decls.size()});
    std::int64_t offset = b.id ? 48 : 0;  // structure variables follow the 48-byte header
    for (const Decl& d : b.decls) {
      // A record name missing from the vocabulary throws here instead of yielding a wrong index.
      std::size_t fields = d.kind == Kind::Record ? record_list.at(d.record) : 0;
      // The size is that of one element, while the offset below advances by the whole field: four
      // one-word numbers give 8 and 32.
      out << "    {\"" << d.name << "\", " << offset << ", " << layout.element_words(d) * 8 << ", "
          << counts.size() << ", " << fields << ", " << d.dims.size() << ", " << kind_code(d.kind)
          << ", " << (d.kind == Kind::NumberInfo1 ? 1 : 0) << "},\n";
      // Appended only after the entry is written, so the entry's `counts.size()` is the index of
      // its own first count.
      for (std::int64_t c : layout.counts(d)) counts.push_back(c);
      offset += layout.words(d) * 8;
      ++entry;
    }
  }
  out << "};\n\nconstexpr VarList kLists[] = {\n";
  for (std::size_t l = 0; l < ranges.size(); ++l)
    out << "    {" << ranges[l].first << ", " << ranges[l].second << "},"
        << (lists[l] ? "  // " + lists[l]->name : "") << "\n";
  out << "};\n\nconstexpr std::uint32_t kCounts[] = {";
  for (std::size_t i = 0; i < counts.size(); ++i) out << (i % 16 ? " " : "\n    ") << counts[i] << ",";
  // The null name at 0 puts the first type's name at index 1, in step with its list.
  out << "\n};\n\nconstexpr const char* kTypeNames[] = {\n    nullptr,\n";
  for (const Block& t : v.types) out << "    \"" << t.name << "\",\n";
  out << "};\n\nconstexpr VocabularyTables kTables{kEntries, kLists, std::size(kLists), kCounts, kTypeNames};\n\n"
         "}  // namespace\n\n"
         "const VocabularyTables& vocabulary_tables() { return kTables; }\n\n"
         "}  // namespace model::meta\n";
}

}  // namespace vocab
