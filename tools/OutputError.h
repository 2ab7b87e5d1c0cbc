// Output the tool could not deliver: stdout or a frame file. The message names what failed
// and why; it goes to stderr, never into the data on stdout.
#pragma once

#include <stdexcept>

class EOutputError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
