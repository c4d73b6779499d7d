# Compiling for real-mode DOS: this machine's g++ with -m16, freestanding, against only the
# compiler's freestanding headers and the DOS runtime's own headers in src/platform/dos/include.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
  OUTPUT_VARIABLE GALDO_FREESTANDING_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # clang's -m16 is not what the DOS build is made with; the DOS objects always come from g++.
  find_program(GALDO_DOS_CXX g++ REQUIRED)
  execute_process(COMMAND ${GALDO_DOS_CXX} -print-file-name=include
    OUTPUT_VARIABLE GALDO_FREESTANDING_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)
else()
  set(GALDO_DOS_CXX ${CMAKE_CXX_COMPILER})
endif()

set(GALDO_DOS_FLAGS
  -std=gnu++17 -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
  -fno-threadsafe-statics -fno-use-cxa-atexit -mpreferred-stack-boundary=2
  -ffunction-sections -fdata-sections -nostdlib -nostdinc
  -Wall -Wextra -Wpedantic -Wshadow -Werror
  -isystem ${GALDO_FREESTANDING_INCLUDE}
  -isystem ${PROJECT_SOURCE_DIR}/src/platform/dos/include
  -I${PROJECT_SOURCE_DIR}/src)

# dos_compile(<out-var> <source>...): one object per source under dos-obj/, for the DOS target.
function(dos_compile out_var)
  set(objects)
  foreach(src ${ARGN})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    set(obj ${PROJECT_BINARY_DIR}/dos-obj/${rel}.o)
    get_filename_component(obj_dir ${obj} DIRECTORY)
    if(src MATCHES "\\.[sS]$")
      set(lang_flags -x assembler-with-cpp)
    else()
      set(lang_flags)
    endif()
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${obj_dir}
      COMMAND ${GALDO_DOS_CXX} ${GALDO_DOS_FLAGS} ${lang_flags} -MD -MF ${obj}.d -c ${src} -o ${obj}
      DEPENDS ${src}
      DEPFILE ${obj}.d
      COMMENT "DOS ${rel}"
      VERBATIM COMMAND_EXPAND_LISTS)
    list(APPEND objects ${obj})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

# Every core source must compile for DOS; this is part of every build.
dos_compile(GALDO_DOS_CORE_OBJECTS ${GALDO_CORE_SOURCES})
add_custom_target(dos_core_check ALL DEPENDS ${GALDO_DOS_CORE_OBJECTS})

# dos_link_com(<target> <output.COM> <object>...): links DOS objects with the start-up first,
# the linker script of src/platform/dos, to ELF (so that --gc-sections works), then copies the
# flat image out and prints its size.
find_program(GALDO_DOS_LD ld REQUIRED)
set(GALDO_DOS_LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/src/platform/dos/galdo.ld)
set(GALDO_DOS_PRINT_SIZE ${PROJECT_SOURCE_DIR}/src/platform/dos/print_size.cmake)
function(dos_link_com name output)
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${name}.elf)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GALDO_DOS_LD} -m elf_i386 -T ${GALDO_DOS_LINKER_SCRIPT} --gc-sections
            --no-warn-rwx-segments
            -Map=${elf}.map -o ${elf} ${ARGN}
    COMMAND ${CMAKE_OBJCOPY} -O binary ${elf} ${output}
    COMMAND ${CMAKE_COMMAND} -DCOM=${output} -P ${GALDO_DOS_PRINT_SIZE}
    DEPENDS ${ARGN} ${GALDO_DOS_LINKER_SCRIPT}
    COMMENT "Linking ${name}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${output})
endfunction()
