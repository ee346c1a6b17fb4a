// The zaravi trace file library: 32 descriptor slots, opening and closing,
// the record reader and the record writer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "src/zaravi/zaravi_record.hpp"

// Opening and closing. The name "-" is standard input (reading) or standard
// output (writing); other names are read through fopenUncompress.
ZARAVI_FDESCR ZARAVI_Fopen(const char* name, ZARAVI_FILE_MODE mode);
int _ZARAVI_Open(const char* name, ZARAVI_FILE_MODE mode, ZARAVI_FDESCR slot);
int ZARAVI_Open(const char* name, ZARAVI_FILE_MODE mode);
ZARAVI_FDESCR ZARAVI_Fopen_fp(std::FILE* stream);
int _ZARAVI_Open_fp(std::FILE* stream, ZARAVI_FILE_MODE mode, ZARAVI_FDESCR slot);
// Returns 0, or -1 when the trace's decompressor failed after its output ended.
int ZARAVI_Fclose(ZARAVI_FDESCR slot);
int ZARAVI_Close();

// Reading: 0 a record was read, 1 end of file or read failure, -1 format error.
int ZARAVI_FnextRecord(ZARAVI_FDESCR slot, ZARAVI_RECORD* rec);
// 1 when a read of the slot failed (the file ended inside a record or could
// not be read), so that its last 1 was not the trace's clean end; else 0.
int ZARAVI_FreadFailed(ZARAVI_FDESCR slot);
int ZARAVI_FnextInstructionRecord(ZARAVI_FDESCR slot, ZARAVI_RECORD* rec);
int ZARAVI_NextInstructionRecord(ZARAVI_RECORD* rec);
int ZARAVI_NextRecord(ZARAVI_RECORD* rec);
void ZARAVI_SetIAR(const std::uint64_t* iar);

// Writing; both return 0 and stop the program with status 255 on a failed write.
int ZARAVI_FwriteRecord(ZARAVI_FDESCR slot, ZARAVI_RECORD* rec);
int ZARAVI_WriteRecord(ZARAVI_RECORD* rec);
int ZARAVI_FwriteFileHeader(ZARAVI_FDESCR slot, ZARAVI_FILE_HDR* hdr);
int ZARAVI_WriteFileHeader(ZARAVI_FILE_HDR* hdr);
