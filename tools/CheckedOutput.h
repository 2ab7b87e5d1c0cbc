// A stdio stream whose every write is checked, so that a full disk or a closed pipe stops
// the run at the first lost byte instead of going on into the void.
#pragma once

#include <cstdio>
#include <string>

#include "OutputError.h"

class TCheckedOutput {
public:
  // name is what a failure message calls the stream, e.g. "stdout".
  TCheckedOutput(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}

  // Each throws EOutputError when the stream has lost anything.
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Put(const char* text);
  // Pushes out what is buffered; call it once the last block is written.
  void Flush();

private:
  void Check(bool written);

  std::FILE* file_;
  std::string name_;
};
