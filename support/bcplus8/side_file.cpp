// Finding and reading the side file. Every read is checked, every table fill is
// bounded by the count the file announces, and a tag longer than its buffer is
// refused.
#include "support/bcplus8/side_file.hpp"

#include <cstdlib>
#include <cstring>

#include "kernel/parms/run_parameters.hpp"
#include "support/bcplus8/conversion.hpp"
#include "support/bcplus8/stop.hpp"

namespace bcplus8 {

SideFile& side_file() {
  static SideFile s;
  return s;
}

namespace {

// A directory text with its final '/' (added when missing), or empty.
struct Directory {
  char text[kTextLimit + 1] = {};
};

Directory directory(const char* value) {
  Directory d;
  if (value == nullptr || value[0] == '\0') return d;
  const std::size_t n = std::strlen(value);
  const bool slash = value[n - 1] == '/';
  if (n + (slash ? 0 : 1) > kTextLimit) stop("ERROR, bc_plus8 search directory longer than %d characters\n", kTextLimit);
  std::memcpy(d.text, value, n);
  if (!slash) d.text[n] = '/';
  return d;
}

const char* site_directory(std::int32_t version) {
  switch (version) {
    case 0: return CORVANE_BCP8_SITE_DIR_V0;
    case 1: return CORVANE_BCP8_SITE_DIR_V1;
    default: return nullptr;
  }
}

void read_failed(const char* what) {
  stop("ERROR, bcp8 file %s: %s\n", side_file().name, what);
}

void read_counts(int wanted, std::int32_t* n8, std::int32_t* n12) {
  SideFile& s = side_file();
  const int got = wanted == 1 ? std::fscanf(s.file, "%d", n8) : std::fscanf(s.file, "%d %d", n8, n12);
  if (got != wanted) read_failed("no entry counts");
  if (*n8 < 0 || (wanted == 2 && *n12 < 0)) read_failed("negative entry count");
}

void read_hex(std::uint32_t* v) {
  if (std::fscanf(side_file().file, "%x", v) != 1) read_failed("entry cut short");
}

// The head of a version-1 entry: tag, addr2, addr1, freq.
struct EntryHead {
  char tag[kTagLimit + 2] = {};
  std::uint32_t addr2 = 0, addr1 = 0;
  std::int32_t freq = 0;
};

EntryHead read_head() {
  EntryHead h;
  if (std::fscanf(side_file().file, "%76s %x %x %d", h.tag, &h.addr2, &h.addr1, &h.freq) != 4)
    read_failed("entry missing or cut short");
  if (std::strlen(h.tag) > kTagLimit) read_failed("entry tag too long");
  return h;
}

// The tables grow as entries arrive: the count a file announces is not
// trusted with memory before the entries are there.
void start_bcp8() { side_file().has_bcp8 = true; }

void add_bcp8(const Bcp8Entry& e) {
  SideFile& s = side_file();
  if (static_cast<std::int32_t>(s.bcp8.size()) >= s.n8) read_failed("more bcp8 entries than announced");
  s.bcp8.push_back(e);
}

void read_version0() {
  SideFile& s = side_file();
  read_counts(1, &s.n8, &s.n12);
  start_bcp8();
  say(" number of entries %d \n", s.n8);
  for (std::int32_t i = 0; i < s.n8; ++i) {
    std::uint32_t address = 0, image = 0;
    std::int32_t freq = 0;
    if (std::fscanf(s.file, "%x %x %d", &address, &image, &freq) != 3) read_failed("entry missing or cut short");
    add_bcp8({address - 4, 0, image, 0, freq});
  }
}

void read_version1() {
  SideFile& s = side_file();
  read_counts(2, &s.n8, &s.n12);
  start_bcp8();
  say(" number of entries %d \n", s.n8);
  for (std::int64_t i = 0; i < std::int64_t{s.n8} + s.n12; ++i) {
    const EntryHead h = read_head();
    std::uint32_t image = 0, dropped = 0;
    if (std::strcmp(h.tag, "bcp8") == 0) {
      read_hex(&image);
      add_bcp8({h.addr1, h.addr2, image, 0, h.freq});
    } else {
      read_hex(&dropped);
      read_hex(&dropped);
    }
  }
}

}  // namespace

void open_side_file(bool cosk) {
  SideFile& s = side_file();
  if (s.name[0] == '\0') stop("ERROR, bc_plus8 file name was never built (bc_plus8 1 to 15 builds it)\n");
  say(" opening bcp8_file \n");
  const Directory dirs[] = {directory(std::getenv("TRACEDIR")), directory(std::getenv("TMPDIR")),
                            directory(site_directory(kernel::run_parameters.bc_plus8_file_ver))};
  char path[kTextLimit + 1];
  for (const Directory& d : dirs) {
    if (d.text[0] == '\0') continue;
    if (std::strlen(d.text) + std::strlen(s.name) > kTextLimit)
      stop("ERROR, bcp8 file path longer than %d characters\n", kTextLimit);
    std::snprintf(path, sizeof path, "%s%s", d.text, s.name);
    s.file = std::fopen(path, "r");
    say("Looking for %s\n", path);
    if (s.file != nullptr) break;
  }
  if (s.file == nullptr) {
    for (const Directory& d : dirs)
      if (d.text[0] != '\0') say("Looked in %s\n", d.text);
    stop("But could not open bcp8 file %s. Exiting.\n", s.name);
  }
  say(cosk ? "Cosk ... Using bcp8 file %s \n" : "Using bcp8 file %s \n", path);
}

void read_side_file() {
  open_side_file(false);
  switch (kernel::run_parameters.bc_plus8_file_ver) {
    case 0: read_version0(); break;
    case 1: read_version1(); break;
    default: break;
  }
  say(" finished bcp8_file \n");
}

void read_side_file_cosk() {
  open_side_file(true);
  SideFile& s = side_file();
  const kernel::RunParameters& p = kernel::run_parameters;
  if (p.bc_plus8_file_ver != 1) stop(" file bc_plus8_file_ver ? %d \n", p.bc_plus8_file_ver);
  read_counts(2, &s.n8, &s.n12);
  if ((p.bc_plus8_cosk & 1) != 0) {
    start_bcp8();
    say(" number of entries bcp8 %d \n", s.n8);
  }
  if ((p.bc_plus8_cosk & 2) != 0) {
    s.has_bcp12 = true;
    say(" number of entries bcp12 %d \n", s.n12);
  }
  for (std::int64_t i = 0; i < std::int64_t{s.n8} + s.n12; ++i) {
    const EntryHead h = read_head();
    std::uint32_t image1 = 0, image2 = 0;
    if (std::strcmp(h.tag, "bcp8") == 0) {
      read_hex(&image1);
      if (s.has_bcp8) add_bcp8({h.addr1, h.addr2, image1, check_legal_inst(image1), h.freq});
    } else if (std::strcmp(h.tag, "bcp12") == 0) {
      read_hex(&image1);
      read_hex(&image2);
      if (!s.has_bcp12) continue;
      if (static_cast<std::int32_t>(s.bcp12.size()) >= s.n12) read_failed("more bcp12 entries than announced");
      const int index = static_cast<int>(s.bcp12.size());
      // Each image's line follows its own classification, which may print.
      const int type1 = check_legal_inst(image1);
      say(" bcp12 index %d image %8x bc_type %d \n", index, image1, type1);
      const int type2 = check_legal_inst(image2);
      say(" bcp12 index %d image %8x bc_type %d \n", index, image2, type2);
      s.bcp12.push_back({h.addr1, h.addr2, image1, image2, type1, type2, h.freq});
    } else {
      stop(" bcp8_file entry %s addr2 %8x addr1 %8x freq %d \n", h.tag, h.addr2, h.addr1, h.freq);
    }
  }
  say(" Cosk ... finished bcp8_file \n");
}

}  // namespace bcplus8
