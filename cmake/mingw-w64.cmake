# Cross-build for 64-bit Windows with Debian's mingw-w64 (configure with
# -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake into build-win). The -posix compilers carry the
# winpthreads std::thread and std::mutex; everything is linked statically so the programs run
# under Wine without the compiler's DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The Direct3D 12 headers return structures through a hidden pointer only with this defined,
# which is what the real ABI does. The C runtime's own printf family takes no %zu or %lld on every
# system: mingw's takes the standard's formats, and the format checks then read them as such.
add_compile_definitions(WIDL_EXPLICIT_AGGREGATE_RETURNS __USE_MINGW_ANSI_STDIO=1 _WIN32_WINNT=0x0A00 WINVER=0x0A00
                        UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
