// Makes one call of a C library function fail, as a full disk, a quota or a network file
// system does, for the tests of what tolvessa-sim does then. Preloaded into the tool with
// TOLVESSA_FAIL="FUNCTION N ERRNO": the N-th call of FUNCTION (fputs, vfprintf, fflush or
// close) fails with ERRNO, and every other call is the C library's own. A failing close
// closes first, as the kernel does when it reports a late error of the file.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct TPlan {
  char Function[32] = "";
  long Call = 0;
  int Error = 0;
};

const TPlan& Plan() {
  static const TPlan plan = [] {
    TPlan read;
    if (const char* text = std::getenv("TOLVESSA_FAIL"))
      std::sscanf(text, "%31s %ld %d", read.Function, &read.Call, &read.Error);
    return read;
  }();
  return plan;
}

// Counts the calls of one function; true, with errno set, for the one that is to fail.
bool FailsNow(const char* function, long& calls) {
  const TPlan& plan = Plan();
  if (std::strcmp(plan.Function, function) != 0 || ++calls != plan.Call) return false;
  errno = plan.Error;
  return true;
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fputs(const char* text, std::FILE* file) {
  static long calls = 0;
  static const auto next = Next<int (*)(const char*, std::FILE*)>("fputs");
  return FailsNow("fputs", calls) ? EOF : next(text, file);
}

int vfprintf(std::FILE* file, const char* format, std::va_list args) {
  static long calls = 0;
  static const auto next = Next<int (*)(std::FILE*, const char*, std::va_list)>("vfprintf");
  return FailsNow("vfprintf", calls) ? -1 : next(file, format, args);
}

// What vfprintf is called as in a build with _FORTIFY_SOURCE.
int __vfprintf_chk(std::FILE* file, int flag, const char* format, std::va_list args) {
  static long calls = 0;
  static const auto next =
      Next<int (*)(std::FILE*, int, const char*, std::va_list)>("__vfprintf_chk");
  return FailsNow("vfprintf", calls) ? -1 : next(file, flag, format, args);
}

int fflush(std::FILE* file) {
  static long calls = 0;
  static const auto next = Next<int (*)(std::FILE*)>("fflush");
  return FailsNow("fflush", calls) ? EOF : next(file);
}

int close(int file) {
  static long calls = 0;
  static const auto next = Next<int (*)(int)>("close");
  const int closed = next(file);
  const int error = errno;
  if (FailsNow("close", calls)) return -1;
  errno = error;
  return closed;
}

}  // extern "C"
