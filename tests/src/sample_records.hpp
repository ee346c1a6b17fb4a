// The records of testdata/trace/mixed.zt, as handed to the writer.
#pragma once

#include <vector>

#include "src/zaravi/zaravi_record.hpp"

struct SampleEntry {
  ZARAVI_RECORD rec;
  bool header;
  ZARAVI_FILE_HDR hdr;
};

std::vector<SampleEntry> sample_entries();

// Fails the test unless the record read back carries what the writer was given.
void expect_record_read_back(const ZARAVI_RECORD& written, const ZARAVI_RECORD& read);
