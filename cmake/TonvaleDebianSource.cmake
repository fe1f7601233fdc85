# Debian's own sources of a library that a cross build has no package of,
# and the Debian package that owns a file: where a build tree's libraries
# come from (cmake/TonvalePngLibrary.cmake).

# Where the sources are fetched and unpacked, one folder for each package.
set(TONVALE_DEPS_DIR ${CMAKE_BINARY_DIR}/_deps)

# tonvale_debian_source(PACKAGE UPSTREAM_VERSION DIR_VAR VERSION_VAR)
# Fetches source package PACKAGE of upstream UPSTREAM_VERSION at configure
# time, through scripts/fetch-debian-source, into TONVALE_DEPS_DIR:
# the newest Debian revision whose files download, Debian's patches applied.
# Sets DIR_VAR to the unpacked tree and VERSION_VAR to the Debian version.
# A tree fetched before is used as it is, without the network; a failure
# stops configuring with the script's account of it.
function(tonvale_debian_source package upstream dir_var version_var)
  set(deps ${TONVALE_DEPS_DIR})
  string(TIMESTAMP started "%s" UTC)
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-debian-source ${package} ${upstream} ${deps}
    OUTPUT_VARIABLE version ERROR_VARIABLE progress RESULT_VARIABLE result
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Debian's source package ${package} ${upstream}, which this tree builds, "
                        "could not be fetched into ${deps} (the first configure of a tree needs "
                        "the network):\n${progress}")
  endif()
  string(TIMESTAMP finished "%s" UTC)
  math(EXPR seconds "${finished} - ${started}")
  if(progress STREQUAL "")
    message(STATUS "Debian source ${package} ${version}: fetched before, in ${deps}")
  else()
    # The script's account: which versions it tried, and why newer ones failed.
    string(STRIP "${progress}" progress)
    string(REPLACE "\n" ";" progress_lines "${progress}")
    foreach(line IN LISTS progress_lines)
      message(STATUS "${line}")
    endforeach()
    message(STATUS "Debian source ${package} ${version}: fetched in ${seconds} s into ${deps}")
  endif()
  set(${dir_var} ${deps}/${package}-${upstream}/source PARENT_SCOPE)
  set(${version_var} ${version} PARENT_SCOPE)
endfunction()

# tonvale_debian_package_of(OUT FILE): "PACKAGE VERSION" of the installed
# Debian package that owns FILE (the path as given, else with its links
# resolved), or "" when none does or dpkg is not there.
function(tonvale_debian_package_of out file)
  set(${out} "" PARENT_SCOPE)
  get_filename_component(resolved ${file} REALPATH)
  foreach(path IN ITEMS ${file} ${resolved})
    execute_process(COMMAND dpkg-query -S ${path} OUTPUT_VARIABLE owner RESULT_VARIABLE result
                    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    # "libpng-dev:amd64: /usr/lib/x86_64-linux-gnu/libpng.so"
    if(result EQUAL 0 AND owner MATCHES "^([^:, ]+)(:[^:, ]+)?: ")
      set(name ${CMAKE_MATCH_1})
      execute_process(COMMAND dpkg-query -W --showformat=\${Version} ${name}${CMAKE_MATCH_2} OUTPUT_VARIABLE version
                      RESULT_VARIABLE result ERROR_QUIET)
      if(result EQUAL 0 AND NOT version STREQUAL "")
        set(${out} "${name} ${version}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()
