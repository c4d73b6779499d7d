# galdo_fuzz_target(<name> SOURCES <file>... [LIBS <lib>...] [SECONDS <n>])
# A libFuzzer target, built only in the clang sanitizer configuration. The sources are compiled
# into the target itself (not taken from a library) so that libFuzzer's coverage reaches them.
# The seed corpus is fuzz/<name>/corpus in the source tree; new inputs go to the build tree.
# The test runs it for a bounded time: GALDO_FUZZ_SECONDS (default 20) or SECONDS.
set(GALDO_FUZZ_SECONDS 20 CACHE STRING "seconds each fuzz target runs as a test")

function(galdo_fuzz_target name)
  cmake_parse_arguments(F "" "SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT (GALDO_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS ${GALDO_FUZZ_SECONDS})
  endif()
  add_executable(fuzz_${name} ${F_SOURCES})
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  if(F_LIBS)
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
  endif()
  set(seeds ${PROJECT_SOURCE_DIR}/fuzz/${name}/corpus)
  set(work ${PROJECT_BINARY_DIR}/fuzz-corpus/${name})
  file(MAKE_DIRECTORY ${work})
  add_test(NAME fuzz_${name}
    COMMAND fuzz_${name} -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048
            -print_final_stats=1 ${work} ${seeds})
  set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 600 LABELS fuzz)
endfunction()
