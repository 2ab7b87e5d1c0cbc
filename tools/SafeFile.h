// Writes a file whole or not at all, and never through whatever sits at its name; reads one.
#pragma once

#include <string>
#include <vector>

// Writes bytes into a temporary file created new beside path, then renames it to path.
// Whatever was at path (an older file, a link, a FIFO) is replaced as a name only: the
// file a link points to is untouched. A reader never sees half a file, and a failure
// leaves nothing behind and throws EOutputError naming path.
void ReplaceFile(const std::string& path, const std::vector<unsigned char>& bytes);

// The bytes of the file at path; throws std::runtime_error with the system's reason (such
// as "No such file or directory") when it cannot be read.
std::vector<unsigned char> ReadWholeFile(const std::string& path);
