// Test helpers: hand-written hex byte fixtures and in-memory trace streams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// The bytes of one "@ name" section of a hex fixture under testdata/trace/hand.
Bytes hex_section(const std::string& file, const std::string& section);

Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& bytes);

// A readable stream holding the bytes.
std::FILE* stream_of(const Bytes& bytes);

// Installs the bytes as the stream of slot 0 with a cleared state and path.
void open_slot0(const Bytes& bytes);

// A path for a scratch file of this test (removed by the test).
std::string scratch_path(const std::string& name);
