/*
 * Parses the line-based data file into a Vocabulary and then checks it as a whole. Reader::read
 * splits a line into words, tracks the one block that is open, and passes the rest of the line to
 * declaration or initial_value, which append to that block. Checks that need other blocks wait
 * until the file has been read and the types sorted, so a record type may be used above its own
 * declaration. The first problem found ends the run with an exception.
 */
#include "model/meta/gen/vocabulary_file.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace vocab {
namespace {

class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}

  Vocabulary read();

 private:
  // Never returns, and callers count on that: declaration, for one, dereferences its search result
  // right after failing on a missing one.
  [[noreturn]] void fail(int line, const std::string& why) const {
    throw std::runtime_error(path_ + ":" + std::to_string(line) + ": " + why);
  }
  PerBuild per_build(const std::string& text, int line) const;
  std::vector<PerBuild> dims(const std::string& text, int line) const;
  void declaration(Block& block, std::istringstream& words, const std::string& kind, int line) const;
  void initial_value(Block& block, std::istringstream& words, int line) const;
  void check(const Vocabulary& v) const;
  void check_no_cycle(const Vocabulary& v, const Block& b, std::set<std::string>& open,
                      std::set<std::string>& done) const;
  void check_init(const Vocabulary& v, const Block& type, const Init& init) const;

  std::string path_;
};

// Reads "16" as the same value for all builds and "1/2/4/8" as one value per build, in
// kBuildThreads order. Two or three values are an error.
PerBuild Reader::per_build(const std::string& text, int line) const {
  std::vector<std::int64_t> values;
  std::istringstream parts(text);
  std::string part;
  while (std::getline(parts, part, '/')) {
    // Digits only, tested before std::stoll, which would otherwise accept a sign or stop quietly
    // at trailing letters. An empty part, as in "1//4/8", fails too.
    if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
      fail(line, "bad number \"" + text + "\"");
    values.push_back(std::stoll(part));
  }
  if (values.size() == 1) return {values[0], values[0], values[0], values[0]};
  if (values.size() != kBuildCount) fail(line, "\"" + text + "\" needs one value or one per build");
  return {values[0], values[1], values[2], values[3]};
}

// Takes one word such as "[2][1/2/4/8]" and gives {2,2,2,2} and {1,2,4,8}. Each round handles one
// bracket pair and moves just past its "]", so stray text between or after pairs fails the test
// for "[".
std::vector<PerBuild> Reader::dims(const std::string& text, int line) const {
  std::vector<PerBuild> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t close = text.find(']', at);
    if (text[at] != '[' || close == std::string::npos) fail(line, "bad dimensions \"" + text + "\"");
    PerBuild counts = per_build(text.substr(at + 1, close - at - 1), line);
    // A zero in any build is refused, so an array has at least one element and Layout never
    // multiplies a size down to 0.
    if (std::any_of(counts.begin(), counts.end(), [](std::int64_t n) { return n < 1; }))
      fail(line, "empty dimension in \"" + text + "\"");
    out.push_back(counts);
    at = close + 1;
  }
  if (out.empty() || out.size() > 5) fail(line, "one to five dimensions expected");
  return out;
}

// The kind word has already been taken from the stream. One line can declare several names that
// share kind, record type and dimensions: "num [4] a b" appends a and b, both with four elements.
void Reader::declaration(Block& block, std::istringstream& words, const std::string& kind,
                         int line) const {
  static const std::map<std::string, Kind> kinds{{"num", Kind::Number},
                                                 {"num1", Kind::NumberInfo1},
                                                 {"ptr", Kind::Pointer},
                                                 {"iptr", Kind::InternalPointer},
                                                 {"rec", Kind::Record}};
  auto found = kinds.find(kind);
  if (found == kinds.end()) fail(line, "unknown kind \"" + kind + "\"");
  Decl proto{"", found->second, "", {}, line};
  if (proto.kind == Kind::Record && !(words >> proto.record)) fail(line, "record type missing");
  std::string word;
  bool named = false;
  while (words >> word) {
    if (word.front() == '[') {
      // Dimensions must be a single word ahead of the names: "num a [2]" and "num [2] [3] a" both
      // fail, "num [2][3] a" passes.
      if (named || !proto.dims.empty()) fail(line, "dimensions go before the names");
      proto.dims = dims(word, line);
      continue;
    }
    Decl d = proto;
    d.name = word;
    block.decls.push_back(d);
    named = true;
  }
  if (!named) fail(line, "no names");
}

// "init a.b c = 1/2/4/8" appends two entries, with paths {a, b} and {c} and the same values. The
// "=" has to stand as its own word. Whether the paths exist is tested later by check_init.
void Reader::initial_value(Block& block, std::istringstream& words, int line) const {
  std::vector<std::string> paths;
  std::string word;
  while (words >> word && word != "=") paths.push_back(word);
  std::string value;
  // The last read has to fail: a word after the value is an error.
  if (word != "=" || paths.empty() || !(words >> value) || (words >> word))
    fail(line, "expected: init <path>... = <value>");
  for (const std::string& p : paths) {
    // Unlike a dimension, an initial value may be 0.
    Init init{{}, per_build(value, line), line};
    std::istringstream names(p);
    for (std::string name; std::getline(names, name, '.');) init.path.push_back(name);
    block.inits.push_back(init);
  }
}

Vocabulary Reader::read() {
  std::ifstream in(path_);
  if (!in) throw std::runtime_error("cannot read " + path_);
  Vocabulary v;
  // Points into v.records or v.types. Growing a vector could move its blocks, but a block is added
  // only while this is null, so the pointer is not used after such a move.
  Block* open = nullptr;
  int line_no = 0;
  for (std::string line; std::getline(in, line);) {
    ++line_no;
    // Without a "#", find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    if (first == "record" || first == "type") {
      if (open) fail(line_no, "\"end\" missing before \"" + first + "\"");
      Block b;
      b.line = line_no;
      if (first == "type" && !(words >> b.id)) fail(line_no, "type id missing");
      if (!(words >> b.name)) fail(line_no, "name missing");
      std::string mark;
      if (words >> mark) {
        if (first != "type" || mark != "agent") fail(line_no, "unexpected \"" + mark + "\" after the name");
        b.agent = true;
      }
      auto& list = first == "type" ? v.types : v.records;
      list.push_back(b);
      open = &list.back();
    } else if (first == "end") {
      if (!open) fail(line_no, "\"end\" outside a block");
      if (open->decls.empty()) fail(line_no, "empty block");
      open = nullptr;
    } else if (!open) {
      fail(line_no, "declaration outside a block");
    } else if (first == "init") {
      // Record types keep id 0, which tells them apart here.
      if (open->id == 0) fail(line_no, "initial values belong to structure types");
      initial_value(*open, words, line_no);
    } else {
      declaration(*open, words, first, line_no);
    }
  }
  if (open) fail(line_no, "\"end\" missing");
  // check compares ids with positions, so the sort has to come first.
  std::sort(v.types.begin(), v.types.end(), [](const Block& a, const Block& b) { return a.id < b.id; });
  check(v);
  return v;
}

// Depth-first walk: open holds the records on the current path, done those already cleared. If A
// holds B and B holds A, the second visit to A finds it in open and fails. A record shared by two
// holders is in done by its second visit and passes.
void Reader::check_no_cycle(const Vocabulary& v, const Block& b, std::set<std::string>& open,
                            std::set<std::string>& done) const {
  if (done.count(b.name)) return;
  if (!open.insert(b.name).second) fail(b.line, "record " + b.name + " contains itself");
  for (const Decl& d : b.decls)
    if (d.kind == Kind::Record) check_no_cycle(v, v.record(d.record), open, done);
  open.erase(b.name);
  done.insert(b.name);
}

// Follows the path from the type's declarations into nested records. In "a.b", a is looked up in
// the type and b in a's record type.
void Reader::check_init(const Vocabulary& v, const Block& type, const Init& init) const {
  const Block* list = &type;
  for (std::size_t i = 0; i < init.path.size(); ++i) {
    auto d = std::find_if(list->decls.begin(), list->decls.end(),
                          [&](const Decl& x) { return x.name == init.path[i]; });
    if (d == list->decls.end()) fail(init.line, "\"" + init.path[i] + "\" is not in " + list->name);
    bool last = i + 1 == init.path.size();
    bool number = d->kind == Kind::Number || d->kind == Kind::NumberInfo1;
    // Fails when the last name is not a number, or when a number comes before the end.
    if (last != number) fail(init.line, "an initial value names a number");
    if (!last) list = &v.record(d->record);
  }
}

// The order matters: record names are verified before the cycle and path checks, which look
// records up by name, so an unknown one is reported with its line.
void Reader::check(const Vocabulary& v) const {
  std::set<std::string> record_names;
  for (const Block& r : v.records)
    if (!record_names.insert(r.name).second) fail(r.line, "record " + r.name + " declared twice");
  // Catches gaps and duplicates alike: ids 1, 2, 4 fail at 4, and 1, 2, 2 at the second 2.
  for (std::size_t i = 0; i < v.types.size(); ++i)
    if (v.types[i].id != static_cast<int>(i) + 1) fail(v.types[i].line, "type ids must run 1, 2, 3, ...");
  for (const auto* blocks : {&v.records, &v.types}) {
    for (const Block& b : *blocks) {
      std::set<std::string> names;
      for (const Decl& d : b.decls) {
        if (!names.insert(d.name).second) fail(d.line, "\"" + d.name + "\" declared twice in " + b.name);
        if (d.kind == Kind::Record && !record_names.count(d.record))
          fail(d.line, "unknown record type " + d.record);
      }
    }
  }
  std::set<std::string> open, done;
  for (const Block& r : v.records) check_no_cycle(v, r, open, done);
  for (const Block& t : v.types)
    for (const Init& init : t.inits) check_init(v, t, init);
}

}  // namespace

// Returns a reference into records, not a copy; Layout stores such addresses.
const Block& Vocabulary::record(const std::string& name) const {
  auto r = std::find_if(records.begin(), records.end(), [&](const Block& b) { return b.name == name; });
  if (r == records.end()) throw std::runtime_error("unknown record type " + name);
  return *r;
}

Vocabulary read_vocabulary(const std::string& path) { return Reader(path).read(); }

}  // namespace vocab
