#include "CheckedOutput.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

void TCheckedOutput::Print(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int written = std::vfprintf(file_, format, args);
  va_end(args);
  Check(written >= 0);
}

void TCheckedOutput::Put(const char* text) { Check(std::fputs(text, file_) != EOF); }

void TCheckedOutput::Flush() { Check(std::fflush(file_) == 0); }

void TCheckedOutput::Check(bool written) {
  // A buffered stream reports a lost write on the call that flushes, with errno set by it.
  if (!written) throw EOutputError("cannot write to " + name_ + ": " + std::strerror(errno));
}
