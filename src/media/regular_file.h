#pragma once
// Opening media and list files for reading.
#include <cstdio>
#include <string>

namespace quavern {

// Opens a regular file for reading; FIFOs, devices and directories are refused so a list or
// a scan naming one cannot hang the program. Returns null when refused or unreadable.
std::FILE* open_regular(const std::string& path);

} // namespace quavern
