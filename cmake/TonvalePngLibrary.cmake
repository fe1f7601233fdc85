# tonvale_libpng: libpng 1.6 over zlib, for the batch tool's PNG files and
# the tests and tools that make or check them; the program never links it.
# Natively it is Debian's libpng-dev and zlib1g-dev.
add_library(tonvale_libpng INTERFACE)
find_package(PNG 1.6 REQUIRED)
target_link_libraries(tonvale_libpng INTERFACE PNG::PNG)
