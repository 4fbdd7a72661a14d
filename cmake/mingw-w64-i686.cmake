# Windows, 32-bit (i686), cross-built with MinGW-w64.
set(mingw_arch i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
