# Prints the size of a linked .COM image at build time.
file(SIZE ${COM} size)
math(EXPR kib "(${size} + 1023) / 1024")
get_filename_component(name ${COM} NAME)
message(STATUS "${name}: ${size} bytes (${kib} KB of the 40 KB budget)")
