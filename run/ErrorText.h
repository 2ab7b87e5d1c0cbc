// What the error report says about an exception, in the window and on the web page alike.
#pragma once

#include <exception>
#include <string>

// The exception's message ("Out of memory" for a failed allocation), ending in a full stop.
std::string ErrorReportText(const std::exception& error);
