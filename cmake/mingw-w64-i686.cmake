# Cross-builds the Windows program for 32-bit Windows (Vista and later, for
# posix threads) with mingw-w64; untested, since Wine's 32-bit half is not
# installed (README: The Windows build).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(mingw_triple i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
