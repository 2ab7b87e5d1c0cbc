// Writes an image of our raster as a PNG file (8-bit RGB, zlib-compressed).
#pragma once

#include <string>

class TBitmap;

// Creates or replaces the file at path as ReplaceFile does: whole or not at all, never
// through a link or a FIFO. Throws EOutputError naming the file when it cannot be written.
void WritePng(const TBitmap& image, const std::string& path);
