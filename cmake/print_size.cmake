# Prints the size of a built program, so that growth is seen at every build.
file(SIZE "${FILE}" size)
get_filename_component(name "${FILE}" NAME)
math(EXPR kib "${size} / 1024")
message(STATUS "module size: ${name} ${size} bytes (${kib} KiB)")
