# Linux builds: the hardening that Debian builds its own packages with
# (dpkg-buildflags), since the .deb is made from the native tree:
# - fortified libc calls, -D_FORTIFY_SOURCE=2, in the optimised
#   configurations only (glibc warns without optimisation); -U first, since
#   some compilers (Ubuntu's) define it already;
# - a Global Offset Table that is read-only from the start: -z relro
#   (Debian's linker default) with -z now.
# Neither touches the arithmetic: the floating-point flags in CMakeLists.txt
# stay as they are. Position-independent executables are the compiler's
# default already. Not in the fuzz build, whose sanitizers check more.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT TONVALE_FUZZ)
  add_compile_options(-U_FORTIFY_SOURCE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
