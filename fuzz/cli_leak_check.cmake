# Runs tonvale-cli, built with the sanitizers, over every fixture, good and
# bad, with an adjustment on; a leak or any sanitizer report fails the test.
# Exit status 1 is expected (some fixtures are refused); anything else is not.
# cmake -DCLI=... -DOUT=... -DFIXTURES="dir;dir" -P cli_leak_check.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(inputs)
foreach(dir IN LISTS FIXTURES)
  file(GLOB found ${dir}/*)
  list(APPEND inputs ${found})
endforeach()
list(FILTER inputs EXCLUDE REGEX "/\\.[^/]*$")  # hidden files, judged by their own name
set(ENV{ASAN_OPTIONS} "detect_leaks=1:exitcode=23")
execute_process(COMMAND ${CLI} --force --hue 45 --saturation 20 --value -10 -d ${OUT} ${inputs}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(err MATCHES "Sanitizer|runtime error")
  message(FATAL_ERROR "sanitizer report:\n${err}")
endif()
if(NOT status MATCHES "^[01]$")
  message(FATAL_ERROR "tonvale-cli ended with ${status}:\n${err}")
endif()
list(LENGTH inputs count)
message(STATUS "tonvale-cli converted ${count} fixtures without a leak (exit ${status})")
