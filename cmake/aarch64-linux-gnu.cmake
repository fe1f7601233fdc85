# Cross build for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu: the
# core, tonvale-cli and their tests on a processor without SSE2 or AVX2.
# The programs run here under qemu-user (scripts/arm64-run), with no need
# for binfmt.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TONVALE_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${TONVALE_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TONVALE_CROSS_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TONVALE_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/arm64-run)
