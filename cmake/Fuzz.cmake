# The fuzzing set-up, used when QUORVENT_FUZZ is on (a clang build: CC=clang-16 CXX=clang++-16).
# The whole tree is then built with AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's
# coverage, so a target may link any library of the project.
#
# A target is one libFuzzer program and one test that runs it for a fixed number of inputs from
# a fixed seed, starting from a seed corpus kept in the source tree:
#
#   quorvent_fuzz_target(NAME key_decoder
#                        SOURCES codes/key_decoder_fuzz.cpp
#                        LIBRARIES quorvent_core
#                        CORPUS tests/codes/key_decoder_corpus
#                        RUNS 200000)
#
# makes the program key_decoder_fuzz and the test fuzz.key_decoder. DEFINITIONS are compile
# definitions of the target alone, OPTIONS further libFuzzer options of its test. Inputs it finds go to a
# scratch folder in the build tree, never into the seed corpus; a crash leaves its input there as
# NAME_crash-... `cmake --build B --target fuzz_targets` builds every target.

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined -g)
add_link_options(-fsanitize=address,undefined)
add_custom_target(fuzz_targets)

function(quorvent_fuzz_target)
  cmake_parse_arguments(FUZZ "" "NAME;CORPUS;RUNS" "SOURCES;LIBRARIES;DEFINITIONS;OPTIONS" ${ARGN})
  if(NOT FUZZ_NAME OR NOT FUZZ_SOURCES OR NOT FUZZ_CORPUS OR NOT FUZZ_RUNS)
    message(FATAL_ERROR "quorvent_fuzz_target needs NAME, SOURCES, CORPUS and RUNS")
  endif()
  set(program ${FUZZ_NAME}_fuzz)
  list(TRANSFORM FUZZ_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
  add_executable(${program} ${FUZZ_SOURCES})
  target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${program} PRIVATE ${FUZZ_LIBRARIES})
  target_compile_definitions(${program} PRIVATE ${FUZZ_DEFINITIONS})
  list(JOIN FUZZ_OPTIONS " " options)
  target_link_options(${program} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_targets ${program})
  set(scratch ${PROJECT_BINARY_DIR}/fuzz/${FUZZ_NAME})
  add_test(NAME fuzz.${FUZZ_NAME}
           COMMAND sh -c "rm -rf \"$3\" && mkdir -p \"$3/new\" && cd \"$3\" && exec \"$1\" \
-seed=1 -runs=${FUZZ_RUNS} ${options} -artifact_prefix=${FUZZ_NAME}_ new \"$2\""
                   sh $<TARGET_FILE:${program}> ${PROJECT_SOURCE_DIR}/${FUZZ_CORPUS} ${scratch})
  set_tests_properties(fuzz.${FUZZ_NAME} PROPERTIES TIMEOUT 600 LABELS fuzz)
endfunction()
