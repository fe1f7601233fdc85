# Run by cpack on the files it has installed for the package, before it
# packs them (CPACK_PRE_BUILD_SCRIPTS), to leave them as Debian's own tools
# (dh_fixperms, dh_strip) leave a package's:
# - every folder 0755, which the install rules do not make so: they create
#   the folders with the umask of whoever runs cpack (0700 under umask 077);
# - the program without its .comment and .note sections, the compiler's
#   name and version, which CPack's plain strip keeps.
set(staged "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${staged}")
  message(FATAL_ERROR "${staged}: cpack installed no files there")
endif()
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${staged}/*")
foreach(folder "${staged}" ${folders})
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
    file(CHMOD "${folder}" DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
set(program "${staged}/${CPACK_TONVALE_PROGRAM}")
execute_process(COMMAND "${CPACK_TONVALE_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${program}: removing its .comment and .note sections failed (${CPACK_TONVALE_STRIP})")
endif()
