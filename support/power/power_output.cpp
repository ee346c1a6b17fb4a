#include "support/power/power_output.hpp"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kGzip[] = {"gzip", "-c", nullptr};
constexpr const char* kBzip2[] = {"bzip2", "-9", "-c", nullptr};

}  // namespace

void PowerOutput::open(PowerCompressor kind, const std::string& path) {
  kind_ = kind;
  path_ = path;
  command_ = std::string(kind == PowerCompressor::Gzip ? "gzip -c > " : "bzip2 -9 -c > ") + path;
  start();
}

void PowerOutput::restart() {
  compress::close_compressed_output(out_);
  start();
}

void PowerOutput::start() {
  out_ = compress::open_compressed_output(kind_ == PowerCompressor::Gzip ? kGzip : kBzip2, path_.c_str());
  if (out_ == nullptr) {
    std::fprintf(stderr, "Error opening %s\n", command_.c_str());
    std::exit(1);
  }
}

void PowerOutput::write(const void* data, std::size_t n, const char* failure) {
  compress::write_bytes(out_, data, n, failure);
}

void PowerOutput::text(const char* line) { compress::write_text(out_, "%s", line); }
