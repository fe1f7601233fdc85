# Cross build for 32-bit Windows with mingw-w64 (posix threads: GoogleTest
# needs std::mutex, which the win32-threads variant lacks).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TONVALE_CROSS_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TONVALE_CROSS_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TONVALE_CROSS_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TONVALE_CROSS_PREFIX}-windres)

include(${CMAKE_CURRENT_LIST_DIR}/cross-root.cmake)

# Windows test programs run under Wine through this launcher.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
