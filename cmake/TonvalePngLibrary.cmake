# tonvale_libpng: libpng 1.6 over zlib, for the batch tool's PNG files and
# the tests and tools that make or check them; the program never links it.
# Where each tree's libraries come from:
#   native, fuzz  Debian's libpng-dev and zlib1g-dev (find_package), shared;
#   win32         zlib from Debian's libz-mingw-w64-dev, its static library;
#                 libpng built here from Debian's source package libpng1.6;
#   arm64 (any other cross build)
#                 both built here from Debian's source packages libpng1.6
#                 and zlib: there is no package of them for the cross root.
# Sources are fetched at configure time into the tree's _deps/, once
# (cmake/TonvaleDebianSource.cmake); the libraries built from them are
# static (cmake/TonvalePngFromSource.cmake), so the .exe still needs only
# the system's DLLs.
#
# Its users get two string definitions that say where the libraries came
# from, which tonvale-cli --version prints: TONVALE_PNG_SOURCE, such as
# "Debian libpng-dev 1.6.39-2+deb12u6" or "Debian source libpng1.6
# 1.6.39-2+deb12u5, static", and TONVALE_ZLIB_SOURCE likewise.
include(${CMAKE_CURRENT_LIST_DIR}/TonvaleDebianSource.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/TonvalePngFromSource.cmake)

# The upstream versions every tree uses: Debian bookworm's.
set(TONVALE_LIBPNG_UPSTREAM 1.6.39)
set(TONVALE_ZLIB_UPSTREAM 1.2.13)

add_library(tonvale_libpng INTERFACE)

# tonvale_library_source(OUT NAME VERSION FILE): "Debian PACKAGE VERSION" of
# the package that installed FILE, else NAME VERSION and where FILE lies.
function(tonvale_library_source out name version file)
  tonvale_debian_package_of(package ${file})
  if(package STREQUAL "")
    set(${out} "${name} ${version} at ${file}, from no Debian package" PARENT_SCOPE)
  else()
    set(${out} "Debian ${package}" PARENT_SCOPE)
  endif()
endfunction()

if(NOT CMAKE_CROSSCOMPILING)
  find_package(PNG 1.6 REQUIRED)
  find_package(ZLIB REQUIRED)
  target_link_libraries(tonvale_libpng INTERFACE PNG::PNG ZLIB::ZLIB)
  tonvale_library_source(png_source libpng "${PNG_VERSION_STRING}" ${PNG_LIBRARY})
  tonvale_library_source(zlib_source zlib "${ZLIB_VERSION_STRING}" ${ZLIB_LIBRARY})
else()
  if(WIN32)
    # The static library only: beside it lies the import library of
    # zlib1.dll, which find_package(ZLIB) would take.
    find_library(TONVALE_MINGW_ZLIB NAMES libz.a)
    find_path(TONVALE_MINGW_ZLIB_INCLUDE zlib.h)
    if(NOT TONVALE_MINGW_ZLIB OR NOT TONVALE_MINGW_ZLIB_INCLUDE)
      message(FATAL_ERROR "No static zlib for mingw-w64 (libz.a and zlib.h under ${CMAKE_FIND_ROOT_PATH}): "
                          "install libz-mingw-w64-dev (scripts/install-deps does)")
    endif()
    add_library(tonvale_zlib STATIC IMPORTED)
    set_target_properties(tonvale_zlib PROPERTIES IMPORTED_LOCATION ${TONVALE_MINGW_ZLIB}
                                                  INTERFACE_INCLUDE_DIRECTORIES ${TONVALE_MINGW_ZLIB_INCLUDE})
    set(zlib_header ${TONVALE_MINGW_ZLIB_INCLUDE}/zlib.h)
    file(STRINGS ${zlib_header} zlib_version REGEX "^#define ZLIB_VERSION \"")
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*" "\\1" zlib_version "${zlib_version}")
    tonvale_library_source(zlib_source zlib "${zlib_version}" ${TONVALE_MINGW_ZLIB})
    set(zlib_source "${zlib_source}, static")
  else()
    tonvale_debian_source(zlib ${TONVALE_ZLIB_UPSTREAM} zlib_dir zlib_version)
    tonvale_add_zlib_from_source(tonvale_zlib ${zlib_dir})
    set(zlib_header ${zlib_dir}/zlib.h)
    set(zlib_source "Debian source zlib ${zlib_version}, static")
  endif()
  tonvale_debian_source(libpng1.6 ${TONVALE_LIBPNG_UPSTREAM} libpng_dir TONVALE_LIBPNG_DEBIAN_VERSION)
  tonvale_add_libpng_from_source(tonvale_libpng_static ${libpng_dir} tonvale_zlib ${zlib_header})
  target_link_libraries(tonvale_libpng INTERFACE tonvale_libpng_static tonvale_zlib)
  set(png_source "Debian source libpng1.6 ${TONVALE_LIBPNG_DEBIAN_VERSION}, static")
endif()

target_compile_definitions(tonvale_libpng INTERFACE "TONVALE_PNG_SOURCE=\"${png_source}\""
                                                    "TONVALE_ZLIB_SOURCE=\"${zlib_source}\"")
message(STATUS "libpng: ${png_source}; zlib: ${zlib_source}")
