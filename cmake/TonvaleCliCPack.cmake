# Read by cpack before it makes the package (CPACK_PROJECT_CONFIG_FILE):
# every time stamp in the package, its files' and its archives', is the
# date of the changelog's latest entry, as dpkg-buildpackage takes it, so
# that the same sources give the same package whenever they are packed.
# A SOURCE_DATE_EPOCH from the environment is kept.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND dpkg-parsechangelog -l "${CPACK_TONVALE_CHANGELOG}" -S Timestamp
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${CPACK_TONVALE_CHANGELOG}: dpkg-parsechangelog (package dpkg-dev) "
                        "gave no date of the latest entry: ${result} ${error}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
