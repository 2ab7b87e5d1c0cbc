// Writes an image of our raster as a PNG file (8-bit RGB, zlib-compressed).
#pragma once

#include <string>

class TBitmap;

// Creates or replaces the file at path, never through a symbolic link. Throws
// std::runtime_error naming the file when it cannot be written.
void WritePng(const TBitmap& image, const std::string& path);
