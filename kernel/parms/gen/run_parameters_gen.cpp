// Generates the run-parameter code from kernel/parms/run_parameters.def:
//   run_parameter_fields.inc  the members of RunParameters, with their defaults
//   run_parameter_table.inc   the name table, sorted by name, and the effect of
//                             each row as one case of a switch
//   stat_copies.inc           the copies into the statistics object
// Usage: run_parameters_gen <run_parameters.def> <output directory>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Row {
  int line = 0;
  std::string name;
  std::string member;
  std::string block;
  std::string effect;  // the effect word without its arguments
  std::vector<std::string> args;
  std::string init;
  std::string copy;  // field of stat, empty for none
};

// What an effect keeps: an int variable of its own, and further storage.
struct EffectInfo {
  bool has_value;
  int arg_count;
  const char* extra;  // declaration of further storage, {m} the member name, {n} the first argument
  const char* call;   // the statement that applies a line; {m}, {name}, {a0}, {a1}, {last}
};

const std::map<std::string, EffectInfo>& effects() {
  static const std::map<std::string, EffectInfo> table = {
      {"store", {true, 0, "", "store(p.{m}, v)"}},
      {"positive", {true, 0, "", "store_positive(p.{m}, v)"}},
      {"flag", {true, 0, "", "flag_positive(p.{m}, v)"}},
      {"flag1", {true, 0, "", "flag_one(p.{m}, v)"}},
      {"threads", {true, 0, "", "thread_count(p.{m}, v)"}},
      {"one", {true, 0, "", "set_one(p.{m})"}},
      {"range", {true, 2, "", "in_range(in, v, p.{m}, {a0}, {a1}, \"{name}\")"}},
      {"positive_up_to", {true, 1, "", "positive_up_to(in, v, p.{m}, {a0}, \"{name}\")"}},
      {"dump_interval", {true, 0, "", "dump_interval(v, p.{m}, p.report_point)"}},
      {"hedge_fetch", {false, 0, "", "hedge_fetch(in, v, p)"}},
      {"ts_prob", {true, 0, "double {m}_thresholds[2] = {};", "ts_prob(in, v, p.{m}, p.{m}_thresholds)"}},
      {"ramp", {true, 0, "", "prefetch_ramp(in, v, p.{m}, p.prefetch_ramp)"}},
      {"page_size", {true, 0, "std::uint32_t {m}_mask = page_mask({init});", "page_size(in, v, p.{m}, p.{m}_mask)"}},
      {"hex", {true, 1, "std::uint32_t {m}_words[{a0}] = {};", "hex_words(in, v, p.{m}, p.{m}_words)"}},
      {"words", {false, 1, "std::uint32_t {m}_words[{a0}] = {};", "hex_words(in, p.{m}_words)"}},
      {"guarded", {true, 0, "std::uint32_t {m}_mask = 0;", "guarded_mask(in, v, p.{m}, p.{m}_mask, '{last}')"}},
      {"fixed_cracked", {true, 0, "", "fixed_cracked(v, p.{m}, p.trace_flags)"}},
      {"condense_mtcrf", {false, 0, "", "condense_mtcrf(v, p.trace_flags)"}},
      {"spr_group", {false, 0, "std::int32_t {m}[kSprGroupSize] = {};", "spr_group(v, p.{m})"}},
      {"nop_unfound_ops", {false, 0, "", "nop_unfound_ops(v)"}},
      {"file_name", {false, 0, "TextParameter {m};", "file_name(in, v, p.{m})"}},
      {"job_file_name", {false, 0, "TextParameter {m};", "job_file_name(in, v, p.{m}, \"{name}\")"}},
      {"model_mode", {false, 0, "char {m}[kModelModeSize] = {};", "model_mode(in, v, p)"}},
  };
  return table;
}

[[noreturn]] void fail(const std::string& where, int line, const std::string& what) {
  std::cerr << where << ":" << line << ": " << what << "\n";
  std::exit(1);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

bool is_integer(const std::string& text) {
  if (text.empty()) return false;
  std::size_t i = text[0] == '-' ? 1 : 0;
  return i < text.size() && text.find_first_not_of("0123456789", i) == std::string::npos;
}

std::vector<Row> read_rows(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail(path, 0, "cannot open");
  std::vector<Row> rows;
  std::set<std::pair<std::string, std::string>> keys;
  std::set<std::string> members, copies;
  int number = 0;
  for (std::string text; std::getline(in, text);) {
    ++number;
    std::stringstream words(text);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty() || w[0][0] == '#') continue;
    if (w.size() != 5) fail(path, number, "a row has five columns");
    Row r;
    r.line = number;
    std::vector<std::string> name = split(w[0], ':');
    r.name = name[0];
    r.member = name.size() > 1 ? name[1] : name[0];
    r.block = w[1];
    std::vector<std::string> effect = split(w[2], ':');
    r.effect = effect[0];
    r.args.assign(effect.begin() + 1, effect.end());
    r.init = w[3];
    r.copy = w[4] == "=" ? r.name : w[4] == "-" ? "" : w[4];
    auto known = effects().find(r.effect);
    if (known == effects().end()) fail(path, number, "unknown effect " + r.effect);
    const EffectInfo& info = known->second;
    if (static_cast<int>(r.args.size()) != info.arg_count) fail(path, number, "wrong argument count of " + w[2]);
    for (const std::string& a : r.args)
      if (!is_integer(a)) fail(path, number, "effect arguments are numbers");
    if (!is_integer(r.init)) fail(path, number, "the default is a number");
    if (!info.has_value && (r.init != "0" || !r.copy.empty()))
      fail(path, number, r.effect + " keeps no variable: default 0 and copy -");
    if (!keys.insert({r.name, r.block}).second) fail(path, number, "duplicate row " + r.name + " " + r.block);
    if (!members.insert(r.member).second) fail(path, number, "duplicate variable " + r.member);
    if (!r.copy.empty() && !copies.insert(r.copy).second) fail(path, number, "duplicate copy target " + r.copy);
    rows.push_back(r);
  }
  return rows;
}

std::string expand(std::string text, const Row& r) {
  auto replace = [&](const std::string& key, const std::string& value) {
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  };
  replace("{m}", r.member);
  replace("{name}", r.name);
  replace("{init}", r.init);
  replace("{last}", r.name.substr(r.name.size() - 1));
  for (std::size_t i = 0; i < r.args.size(); ++i) replace("{a" + std::to_string(i) + "}", r.args[i]);
  return text;
}

void write(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << "// Generated from kernel/parms/run_parameters.def; do not edit.\n" << text;
  if (!out) fail(path, 0, "cannot write");
}

std::string fields(const std::vector<Row>& rows) {
  std::ostringstream out;
  for (const Row& r : rows) {
    const EffectInfo& info = effects().at(r.effect);
    if (info.has_value) out << "std::int32_t " << r.member << " = " << r.init << ";\n";
    if (*info.extra) out << expand(info.extra, r) << "\n";
  }
  return out.str();
}

std::string table(const std::vector<Row>& rows) {
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rows[a].name < rows[b].name; });
  std::ostringstream out;
  out << "inline constexpr RunParameterRow kRunParameterRows[] = {\n";
  for (std::size_t i : order) out << "    {\"" << rows[i].name << "\", \"" << rows[i].block << "\", " << i << "},\n";
  out << "};\n\n"
      << "void apply_row(int id, std::int32_t v, ParmFileReader& in, RunParameters& p) {\n"
      << "  switch (id) {\n";
  for (std::size_t i = 0; i < rows.size(); ++i)
    out << "    case " << i << ": " << expand(effects().at(rows[i].effect).call, rows[i]) << "; return;\n";
  out << "  }\n}\n";
  return out.str();
}

std::string copies(const std::vector<Row>& rows) {
  std::ostringstream out;
  for (const Row& r : rows)
    if (!r.copy.empty())
      out << "s." << r.copy << " = p." << r.member << ";\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: run_parameters_gen <run_parameters.def> <output directory>\n";
    return 1;
  }
  std::vector<Row> rows = read_rows(argv[1]);
  std::string dir = argv[2];
  write(dir + "/run_parameter_fields.inc", fields(rows));
  write(dir + "/run_parameter_table.inc", table(rows));
  write(dir + "/stat_copies.inc", copies(rows));
  return 0;
}
