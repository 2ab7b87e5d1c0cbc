// A hint to the cache, where the compiler offers one: it changes no result, only when a
// line arrives.
#pragma once

#if defined(__GNUC__)
// Inlined before GCC weighs the function: called, it counts as one without effects, and the
// call is dropped.
[[gnu::always_inline]] inline void Prefetch(const void* address) { __builtin_prefetch(address); }
#else
inline void Prefetch(const void*) {}
#endif
