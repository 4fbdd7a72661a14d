# Windows, 64-bit (x86_64), cross-built with MinGW-w64.
set(mingw_arch x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
