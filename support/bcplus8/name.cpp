// The side-file name: from TRACENAME, from an Fspec/Ispec workload
// description, or from a description holding one of the configuration tags.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "support/bcplus8/side_file.hpp"
#include "support/bcplus8/stop.hpp"

namespace bcplus8 {
namespace {

// The configuration tags in pairs, tried in this order: the first tag of a
// pair cuts the base name at ".v", the second alone at "_qt".
struct TagPair {
  const char* single;
  const char* smt;
};
constexpr TagPair kTagPairs[] = {{"Ulmst", "Ulmsmt"},     {"Brenst", "Brensmt"},   {"Brenpst", "Brenpsmt"},
                                 {"Brenppst", "Brenppsmt"}, {"Coskst", "Cosksmt"},   {"Coskmst", "Coskmsmt"},
                                 {"Coskhst", "Coskhsmt"},   {"Dwynst", "Dwynsmt"},   {"Dwynmst", "Dwynmsmt"}};

constexpr std::string_view kSuffix = ".bcp8";

// The text before the first of `stops` in t (all of t when none is there).
std::string_view up_to(std::string_view t, std::string_view stops) {
  const std::size_t end = t.find_first_of(stops);
  return end == std::string_view::npos ? t : t.substr(0, end);
}

std::string_view up_to_text(std::string_view t, std::string_view mark) {
  const std::size_t end = t.find(mark);
  return end == std::string_view::npos ? t : t.substr(0, end);
}

// The text after the first "." (all of it when there is none).
std::string_view after_dot(std::string_view t) {
  const std::size_t dot = t.find('.');
  return dot == std::string_view::npos ? t : t.substr(dot + 1);
}

class Name {
 public:
  void add(std::string_view part) {
    if (length_ + part.size() > kTextLimit) stop("ERROR, bc_plus8 file name longer than %d characters\n", kTextLimit);
    std::memcpy(text_ + length_, part.data(), part.size());
    length_ += part.size();
    text_[length_] = '\0';
  }
  const char* text() const { return text_; }

 private:
  char text_[kTextLimit + 1] = {};
  std::size_t length_ = 0;
};

void add_file_number(Name& name) {
  const auto number = static_cast<std::uint32_t>(kernel::run_parameters.bc_plus8_file_num);
  if (number > 9) stop(" Error no bc_plus8_file_num > 9 allowed\n");
  if (number == 0) return;
  const char suffix[] = {'_', static_cast<char>('0' + number)};
  name.add({suffix, 2});
}

void from_trace_name(Name& name, std::string_view trace) {
  name.add(up_to_text(trace, ".qt"));
  name.add(kSuffix);
  add_file_number(name);
}

void from_spec_description(Name& name, std::string_view description) {
  const std::string_view rest = after_dot(description);
  const std::string_view first = up_to(rest, "_");
  name.add(first);
  name.add("_");
  const std::string_view after = first.size() < rest.size() ? rest.substr(first.size() + 1) : std::string_view{};
  name.add(up_to(after, "_.-"));
  name.add(kSuffix);
  add_file_number(name);
  say(" full bcp8_name = %s \n", name.text());
}

bool from_configuration_tag(Name& name, std::string_view description) {
  for (const TagPair& pair : kTagPairs) {
    const bool single = description.find(pair.single) != std::string_view::npos;
    if (!single && description.find(pair.smt) == std::string_view::npos) continue;
    const std::string_view base = up_to(up_to_text(after_dot(description), single ? ".v" : "_qt"), "-");
    Name shown;
    shown.add(base);
    say(" new_name = %s \n", shown.text());
    name.add(base);
    say(" partial bcp8_name = %s \n", name.text());
    name.add(kSuffix);
    add_file_number(name);
    return true;
  }
  return false;
}

}  // namespace
}  // namespace bcplus8

using namespace bcplus8;

void construct_bc_plus8_name() {
  Name name;
  if (const char* trace = std::getenv("TRACENAME")) {
    from_trace_name(name, trace);
  } else {
    const std::string_view description =
        driver::workload_description != nullptr ? driver::workload_description : "";
    if (description.find("Fspec") != std::string_view::npos || description.find("Ispec") != std::string_view::npos)
      from_spec_description(name, description);
    else if (!from_configuration_tag(name, description))
      stop("ERROR, could not build bc_plus8 file\n");
  }
  std::memcpy(side_file().name, name.text(), std::strlen(name.text()) + 1);
}
