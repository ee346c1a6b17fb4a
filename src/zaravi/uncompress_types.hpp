// The decompressor table, searched in order. The first absent argument is
// replaced by the file name. `warning_status` is an exit status of the program
// that still means a complete output (-1: none); every other non-zero status
// means a damaged or unreadable file.
#pragma once

struct UncompType {
  const char* suffix;
  const char* program;
  const char* option;
  int warning_status;
};

// gunzip exits 2 on a warning (such as trailing garbage) after a complete
// output, unzip exits 1 on a warning; bunzip2 and uncompress have no such status.
inline constexpr UncompType uncompTypes[] = {
    {"", nullptr, nullptr, -1},
    {".gz", "gunzip", "-c", 2},
    {".bz", "bunzip2", "-c", -1},
    {".bz2", "bunzip2", "-c", -1},
    {".GZ", "gunzip", "-c", 2},
    {".BZ", "bunzip2", "-c", -1},
    {".BZ2", "bunzip2", "-c", -1},
    {".Z", "uncompress", "-c", -1},
    {".zip", "unzip", "-p", 1},
    {".ZIP", "unzip", "-p", 1},
};
