# Prints the size of a built image: cmake -DIMAGE=<file> -P PrintImageSize.cmake
file(SIZE "${IMAGE}" bytes)
math(EXPR kib "(${bytes} + 1023) / 1024")
get_filename_component(name "${IMAGE}" NAME)
message(STATUS "${name}: ${bytes} bytes (${kib} KiB)")
