# Included by the cross toolchain files: libraries, headers and CMake
# packages come only from the target's own root, ${TONVALE_CROSS_PREFIX}
# under /usr as Debian installs it; programs come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TONVALE_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
