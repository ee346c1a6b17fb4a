// A power output file written through its compressor process.
#pragma once

#include <string>

#include "support/compress/compressed_output.hpp"

enum class PowerCompressor { Gzip, Bzip2 };

class PowerOutput {
 public:
  // Starts the compressor onto `path`; when it cannot be started the run ends
  // with "Error opening %s\n".
  void open(PowerCompressor kind, const std::string& path);
  // Closes the stream, waits for the compressor and starts it again on an
  // emptied file.
  void restart();
  // A failed write ends the run with the `failure` line.
  void write(const void* data, std::size_t n, const char* failure);
  void text(const char* line);
  // The compressor command line with its output file.
  const std::string& command_line() const { return command_; }

 private:
  void start();

  PowerCompressor kind_ = PowerCompressor::Gzip;
  std::string path_, command_;
  compress::CompressedOutput* out_ = nullptr;
};
