# Static libraries built from Debian's source trees of zlib and libpng
# (fetched by tonvale_debian_source, cmake/TonvaleDebianSource.cmake), for
# the cross builds that have no package of them. Each is the library's own
# .c files, compiled as Debian configures them for that system, with the
# project's flags (the floating-point ones included) and no warnings of
# their own in the build's output: the code is not ours to change.

# tonvale_add_zlib_from_source(TARGET SOURCE_DIR): zlib's library (not
# minizip, not the examples) as a static library. zlib's configure, which
# Debian runs, finds unistd.h and stdarg.h on Linux and writes them into
# zconf.h: here they are definitions that every user of zlib.h gets, so that
# zlib and its users read zconf.h alike. It also asks for the 64-bit file
# offsets of the gz* functions; Debian adds _REENTRANT.
function(tonvale_add_zlib_from_source target dir)
  set(sources adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c
              infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c)
  list(TRANSFORM sources PREPEND ${dir}/)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} SYSTEM PUBLIC ${dir})
  target_compile_definitions(${target} PUBLIC HAVE_UNISTD_H HAVE_STDARG_H
                                       PRIVATE _LARGEFILE64_SOURCE=1 _REENTRANT)
  target_compile_options(${target} PRIVATE -w)
endfunction()

# tonvale_add_libpng_from_source(TARGET SOURCE_DIR ZLIB_TARGET ZLIB_HEADER)
# libpng as a static library over ZLIB_TARGET, whose zlib.h is ZLIB_HEADER.
# Its configuration, pnglibconf.h, is libpng's default one,
# scripts/pnglibconf.h.prebuilt, with zlib's version number filled in as
# libpng's own build fills it in (Debian's pnglibconf.h is then this one
# byte for byte): libpng then checks at compile time that the zlib.h it is
# compiled against is that one. Its users see only the three public
# headers, copied into the build tree. No processor-specific code: the SSE2
# and NEON filters only make reading faster, and without them one list of
# sources serves every processor.
function(tonvale_add_libpng_from_source target dir zlib_target zlib_header)
  file(STRINGS ${zlib_header} vernum_line REGEX "^#define ZLIB_VERNUM 0x[0-9a-fA-F]+$")
  if(NOT vernum_line MATCHES "(0x[0-9a-fA-F]+)$")
    message(FATAL_ERROR "${zlib_header}: no '#define ZLIB_VERNUM 0x...' line")
  endif()
  set(zlib_vernum ${CMAKE_MATCH_1})
  file(READ ${dir}/scripts/pnglibconf.h.prebuilt config)
  string(REPLACE "#define PNG_ZLIB_VERNUM 0 /* unknown */" "#define PNG_ZLIB_VERNUM ${zlib_vernum}"
         filled "${config}")
  if(filled STREQUAL config)
    message(FATAL_ERROR "${dir}/scripts/pnglibconf.h.prebuilt: no PNG_ZLIB_VERNUM line to fill in")
  endif()
  # Written, and the public headers copied, only when they change: a second
  # configure rebuilds nothing.
  set(include_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-include)
  file(WRITE ${include_dir}/pnglibconf.h.new "${filled}")
  configure_file(${include_dir}/pnglibconf.h.new ${include_dir}/pnglibconf.h COPYONLY)
  configure_file(${dir}/png.h ${include_dir}/png.h COPYONLY)
  configure_file(${dir}/pngconf.h ${include_dir}/pngconf.h COPYONLY)

  set(sources png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c pngrutil.c
              pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c)
  list(TRANSFORM sources PREPEND ${dir}/)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} SYSTEM PUBLIC ${include_dir})
  target_include_directories(${target} PRIVATE ${dir})
  target_compile_definitions(${target} PRIVATE PNG_INTEL_SSE_OPT=0 PNG_ARM_NEON_OPT=0)
  target_compile_options(${target} PRIVATE -w)
  target_link_libraries(${target} PUBLIC ${zlib_target})
  if(NOT WIN32)
    # Gamma and the floating-point API come from the C library's libm.
    target_link_libraries(${target} PUBLIC m)
  endif()
endfunction()
