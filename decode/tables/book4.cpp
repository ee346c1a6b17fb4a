/*
 * Writes three listings of the decode entries: Ucode, Restr and Cracked. print_all goes over the
 * opcode tables, and print_listing walks the chain of each slot, where neighbouring entries with
 * the same match form a run. scan_iop_book4 gathers a run into a Book4Data, and print_line drops
 * results that do not belong to the listing asked for. Runs with tag flags are scanned a second
 * time for the tags-active line.
 */
#include "decode/tables/book4.hpp"

#include "decode/settings/settings.hpp"
#include "decode/tables/arch_file.hpp"

namespace {

enum class Listing { Ucode, Restr, Cracked };

// An entry with neither tag flag belongs to both modes, so it is not skipped in either.
bool other_mode(const DecodeEntry* e, int tags) {
  return e->flags & (tags ? form::kTagsNotActive : form::kTagsActive);
}

void print_line(std::FILE* f, Listing kind, const Book4Data& s, bool tags_line) {
  switch (kind) {
    case Listing::Ucode:
      if (!s.ucode) return;
      std::fprintf(f, " %20s |", s.mnemonic.c_str());
      std::fprintf(f, " %10s |", s.misaligned ? "Misaligned" : " ");
      std::fprintf(f, tags_line ? "%s (Tags Active)\n" : "%s\n", s.text.c_str());
      return;
    case Listing::Restr:
    case Listing::Cracked: {
      if (kind == Listing::Restr && (s.ucode || !(s.first || s.last))) return;
      if (kind == Listing::Cracked && !s.cracked) return;
      std::fprintf(f, " %20s |", s.mnemonic.c_str());
      if (kind == Listing::Restr) std::fprintf(f, " %10s |", s.cracked ? "Split" : "");
      std::fprintf(f, " %10s |", s.first ? "first" : " ");
      std::fprintf(f, " %10s |", s.last ? "last" : " ");
      const char* rt = s.rt == 1 ? "RT=RB" : s.rt == 0 ? "RT!=RB" : " ";
      if (tags_line) rt = s.rt == 1 ? "Tags Active, RT=RB" : s.rt == 0 ? "Tags Active, RT!=RB" : "Tags Active";
      std::fprintf(f, " %20s |", rt);
      std::fprintf(f, " %s\n", s.text.c_str());
      return;
    }
  }
}

bool run_has_tag_variant(const DecodeEntry* e) {
  for (const DecodeEntry* x = e; x && x->match == e->match; x = x->next)
    if (x->flags & (form::kTagsActive | form::kTagsNotActive)) return true;
  return false;
}

void print_listing(std::FILE* f, Listing kind, int opcode, int n, bool per_opcode) {
  decode::Settings& s = decode::settings();
  if (!s.tables_initialized) {
    read_arch_file(0);
    vosk_initmap();
    s.tables_initialized = true;
  }
  for (int i = 0; i < n; ++i) {
    if (per_opcode && kind == Listing::Ucode && table_of_primary(i) && i != 0) continue;
    // With per_opcode set, i is the primary opcode and the slot is 0; otherwise i is the slot
    // within the one given opcode.
    const DecodeEntry* e = per_opcode ? locate_op2(i, 0) : locate_op2(opcode, i);
    while (e) {
      Book4Data state;
      if (scan_iop_book4(&state, e, 0)) print_line(f, kind, state, false);
      if (run_has_tag_variant(e)) {
        // The scan appends to the text and adds to the count, so the second one must start from an
        // empty state.
        zero_book4data(&state);
        if (scan_iop_book4(&state, e, 1)) print_line(f, kind, state, true);
      }
      // Moving on by a single entry lets the rest of an RT=RB run be scanned again and get a line
      // of its own.
      if (e->flags & form::kRtEqRb) {
        e = e->next;
        continue;
      }
      // Other runs are passed as a whole, except that the Ucode listing stops at a misaligned
      // entry, which then starts its own scan.
      const DecodeEntry* x = e->next;
      while (x && x->match == e->match && !(kind == Listing::Ucode && (x->flags & form::kMisaligned))) x = x->next;
      e = x;
    }
  }
}

void print_all(std::FILE* f, Listing kind) {
  static constexpr struct {
    int opcode, slots;
    bool per_opcode;
  } kTables[] = {{0, 68, true},  {4, 2048, false}, {19, 1024, false}, {30, 16, false}, {31, 1024, false},
                 {58, 4, false}, {59, 1024, false}, {62, 4, false},   {63, 1024, false}};
  for (const auto& t : kTables) print_listing(f, kind, t.opcode, t.slots, t.per_opcode);
}

}  // namespace

void zero_book4data(Book4Data* state) {
  if (state) *state = Book4Data{};
}

int scan_iop_book4(Book4Data* s, const DecodeEntry* entry, int tags) {
  const DecodeEntry* e = entry;
  while (e && other_mode(e, tags)) e = e->next;
  while (e && e->match != entry->match) e = e->next;
  if (!e) return 0;
  s->mnemonic = e->arch_name;
  if (e->flags & form::kSplit) s->cracked = 1;
  if (e->flags & form::kUcode) s->ucode = 1;
  if (e->flags & form::kMisaligned) s->ucode = s->misaligned = 1;
  bool stagen = false;
  while (e) {
    ++s->count;
    // STAGEN is counted as an entry but adds neither text nor flags to the result.
    if (e->iop_name == "STAGEN") {
      stagen = true;
    } else {
      if (e->flags & form::kGroupStart) s->first = 1;
      if ((e->flags & form::kGroupEnd) || (!s->mnemonic.empty() && s->mnemonic[0] == 'b')) s->last = 1;
      if (e->flags & form::kRtEqRb) s->rt = 1;
      if (e->flags & form::kRtNeRb) s->rt = 0;
      if (e->flags & form::kUcode) {
        printThisForBook4(e->iop_name.c_str(), s->text);
        return 1;
      }
      s->text += e->iop_name + " ";
    }
    e = e->next;
    if (!e) break;
    if (other_mode(e, tags)) e = e->next;
    // Without a split one entry is enough, unless rt is 0 after an RT!=RB entry; then the scan
    // reads on.
    if (s->rt != 0 && !s->cracked) return 1;
    if (e && (e->flags & form::kMisaligned)) e = e->next;
    while (e && e->match != entry->match) e = e->next;
  }
  // A scan that reaches the end of the chain with two entries counted, STAGEN among them, answers
  // 0, so the caller prints no line.
  return stagen && s->count == 2 ? 0 : 1;
}

void printThisForBook4(const char* group_name, std::string& text) {
  std::string dotted = group_name;
  for (char& c : dotted)
    if (c == '_') c = '.';
  // The name is tried as given, then with underscores turned into dots: A_B becomes A.B. When
  // neither is found, the caller's text stays as it was.
  const UcodeGroup* g = find_ucode_group(group_name);
  if (!g) g = find_ucode_group(dotted.c_str());
  if (!g) {
    std::fprintf(stderr, "Could not find %s in ucode_table[] 2\n", dotted.c_str());
    std::fflush(stderr);
    return;
  }
  for (const IopTemplate* t = g->first; t; t = t->next) {
    text += t->name + " ";
    if (t->tflags & tflag::kRepeats) text += "*repeats ";
  }
}

void ucodeB4(std::FILE* file) { print_all(file, Listing::Ucode); }
void restrB4(std::FILE* file) { print_all(file, Listing::Restr); }
void crackB4(std::FILE* file) { print_all(file, Listing::Cracked); }
