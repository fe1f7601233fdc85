# Cross build for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu: the
# core, tonvale-cli and their tests on a processor without SSE2 or AVX2.
# The programs run here under qemu-user (scripts/arm64-run), with no need
# for binfmt.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TONVALE_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${TONVALE_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TONVALE_CROSS_PREFIX}-g++)

include(${CMAKE_CURRENT_LIST_DIR}/cross-root.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/arm64-run)
