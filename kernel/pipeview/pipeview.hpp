// The pipe-viewer event stream: a compact binary record stream for an external
// pipeline viewer. Records are assembled in a 16-byte record group, collected in
// a 256-byte record buffer and emptied by the stream mode (0 write to the file,
// 1 decode only, 2 decode and write, 3 discard). Every record other than a clock
// record belongs to a context (context id, context value); a change of context
// writes a begin record first. Multi-byte fields are big-endian.
#pragma once

#include <cstdint>
#include <cstdio>

// Stream modes.
inline constexpr int kPipeWrite = 0;
inline constexpr int kPipeDecode = 1;
inline constexpr int kPipeDecodeWrite = 2;
inline constexpr int kPipeOff = 3;

namespace pipeview {
// The stream mode (get_auto_stats points at it), a variable of its own so that
// a caller may skip the work before a record that the mode drops.
inline constinit int stream_mode = kPipeWrite;
}  // namespace pipeview

// True while the stream mode is 3: every record writer returns at once.
inline bool pipe_records_dropped() { return pipeview::stream_mode == kPipeOff; }

inline constexpr int kPipeGroupSize = 16;
inline constexpr int kPipeBufferSize = 256;

// Accessors of the stream state; init_expipe_24_32 binds the record writers to
// the first three (every record writer requires it).
unsigned char* get_t_buffer();
int* get_t_buffer_index();
int* get_auto_stats();
std::FILE* get_stats_file();
void init_expipe_24_32();

// Record writers. Each returns at once while the stream mode is 3.
void begin_24_32(std::int64_t id, std::int64_t value);
void begin_create_24_32(std::int64_t id, std::int64_t value);
void empty();
void clock_inc(std::int64_t n);
void milestone(std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value);
void trauma(std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value);
void destroy_end(std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value);
void associate_24_32(std::int64_t a, std::int64_t b, std::int64_t ctx_id, std::int64_t ctx_value);
void annotate_16_32(std::int64_t tag, std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value);
void annotate_16_64(std::int64_t tag, std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value);
void annotate_8_16(std::int64_t value, std::int64_t tag, std::int64_t ctx_id, std::int64_t ctx_value);
// A string annotation, encoded as an annotate_16_64 record (opcode 0x78) whose
// eight value bytes are characters: those of `text` from position `first` up
// to (not including) min(`end`, 8), or up to its end, then spaces to eight.
// `first` and `end` both -1 take the text from its start.
void annotate_16_32_string(std::int64_t tag, const char* text, int first, int end, std::int64_t ctx_id,
                           std::int64_t ctx_value);
void pool_alloc(std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value);
void pool_dealloc(std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value);
void pool_trauma(std::int64_t value, std::int64_t ctx_id, std::int64_t ctx_value);
void pool_range_alloc_24_32_32(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t ctx_id,
                               std::int64_t ctx_value);
void pool_range_trauma_24_32_32(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t ctx_id,
                                std::int64_t ctx_value);
void pool_range_alloc_24_64_32(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t ctx_id,
                               std::int64_t ctx_value);
void pool_range_trauma_24_64_32(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t ctx_id,
                                std::int64_t ctx_value);

// Buffer and file operations.
void write_t_buff();
void auto_empty();
void empty_buff_to_file();
void empty_buff_to_struct();
// Closes the open group, empties the buffer under the old mode and sets the
// new one; a mode outside 0 to 3 is refused and the old mode stays.
void set_auto_stats(int mode);
// Opens the stream for writing and writes its head (the id file). When the
// stream cannot be opened the run goes on without a stream: records are dropped.
int init_file_writer(const char* stream_name, const char* id_name);
// True while the stream file is open for writing.
bool pipe_file_writing();
void write_id(const char* id_name);
void close_file_writer();

// The decoder side: reads a stream back record by record.
int init_file_reader(const char* name);
void close_file_reader();
void init_stats_file(const char* name);
void close_stats_file();
int fill_buff();
void get_stats();
void generate_stats();
