# x86-64 Linux with Debian's clang instead of GCC, against the same libstdc++.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
