#include "decode/tables/gen/variants.hpp"

#include <algorithm>
#include <functional>
#include <string>

namespace mapgen {

namespace {

constexpr std::uint32_t kBo0 = 0x02000000;  // BO_0: the branch ignores the CR bit
constexpr std::uint32_t kBo2 = 0x00800000;  // BO_2: the branch leaves CTR alone
constexpr std::uint32_t kFxm = 0x000FF000;
constexpr std::uint32_t kFxmField0 = 0x00080000;  // FXM's first bit selects CR field 0

bool has_item(const std::vector<EntrySpec>& entries, const std::function<bool(const std::string&)>& is) {
  for (const EntrySpec& e : entries)
    if (std::any_of(e.items.begin(), e.items.end(), is)) return true;
  return false;
}

// The entries with each item replaced by what `rewrite` gives for it (none, one or more items).
std::vector<EntrySpec> rewritten(const std::vector<EntrySpec>& entries,
                                 const std::function<std::vector<std::string>(const std::string&)>& rewrite) {
  std::vector<EntrySpec> out = entries;
  for (EntrySpec& e : out) {
    std::vector<std::string> items;
    for (const std::string& item : e.items)
      for (std::string& r : rewrite(item)) items.push_back(std::move(r));
    e.items = std::move(items);
  }
  return out;
}

bool is_bo_item(const std::string& item) { return item == "bo_cr" || item == "bo_ctr"; }
bool is_fxm_item(const std::string& item) { return item.rfind("fxm=", 0) == 0; }

// A conditional branch reads CR(BI) only when BO_0 is 0, and reads and
// decrements CTR only when BO_2 is 0.
std::vector<Variant> bo_classes(std::uint32_t match, std::uint32_t mask, const std::vector<EntrySpec>& entries) {
  std::vector<Variant> out;
  for (const std::uint32_t bo : {0u, kBo2, kBo0, kBo0 | kBo2}) {
    out.push_back({match | bo, mask | kBo0 | kBo2, rewritten(entries, [bo](const std::string& item) {
                     if (item == "bo_cr") return (bo & kBo0) ? std::vector<std::string>{} : std::vector<std::string>{"cra"};
                     if (item == "bo_ctr")
                       return (bo & kBo2) ? std::vector<std::string>{} : std::vector<std::string>{"ctr_r", "ctr_w"};
                     return std::vector<std::string>{item};
                   })});
  }
  return out;
}

// A one-field CR move names the field that FXM's single bit selects.
std::vector<Variant> fxm_fields(std::uint32_t match, std::uint32_t mask, const std::vector<EntrySpec>& entries) {
  std::vector<Variant> out;
  for (int field = 0; field < 8; ++field) {
    out.push_back({match | (kFxmField0 >> field), mask | kFxm, rewritten(entries, [field](const std::string& item) {
                     if (is_fxm_item(item)) return std::vector<std::string>{item.substr(4) + "=" + std::to_string(field)};
                     return std::vector<std::string>{item};
                   })});
  }
  return out;
}

}  // namespace

std::vector<Variant> variants_of(std::uint32_t match, std::uint32_t mask, const std::vector<EntrySpec>& entries) {
  if (has_item(entries, is_bo_item)) return bo_classes(match, mask, entries);
  if (has_item(entries, is_fxm_item)) return fxm_fields(match, mask, entries);
  return {{match, mask, entries}};
}

}  // namespace mapgen
