// The windows of simulated time that the driver opens and closes: the
// trace-debug window (quillon_debug) and the pipe-viewer window (tolvane).
#pragma once

namespace run {

// The trace-debug prints at scroll_begin and scroll_end (t: the truncated time).
void trace_debug_window(int t);

// The pipe-viewer window by time (tolvane 3): opens it at scroll_begin and
// closes it, with the stream files, at scroll_end.
void viewer_window_by_time(int t);

// Opens or closes the pipe-viewer window now; closing also closes the files.
void open_viewer_window();
void close_viewer_window();

}  // namespace run
