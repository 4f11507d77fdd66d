#pragma once
// Opening media and list files for reading.
#include <cstdio>
#include <string>

namespace quavern {

// Opens a regular file for reading; FIFOs, devices and directories are refused so a list or
// a scan naming one cannot hang the program. Returns null when refused or unreadable.
std::FILE* open_regular(const std::string& path);

// The same, for reading a song's facts (tags, first frame, sampled frames): the file's first
// 16 KiB are read once, in one call, and every later read or seek there is served from memory.
// The readers seek back and forth over the head many times, and stdio read it again after
// each seek, which made a scan of many files mostly system calls. No fileno() on it.
std::FILE* open_song(const std::string& path);

} // namespace quavern
