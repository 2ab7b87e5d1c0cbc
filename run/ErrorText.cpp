#include "ErrorText.h"

#include <new>

std::string ErrorReportText(const std::exception& error) {
  std::string text =
      dynamic_cast<const std::bad_alloc*>(&error) != nullptr ? "Out of memory" : error.what();
  if (!text.ends_with('.')) text += '.';
  return text;
}
