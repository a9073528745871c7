# stewdesk_add_gtest(TARGET exe NAME prefix [SLOW_SUITES suite...] [CROSS_SKIP case...]
#                    [CROSS_LOCK resource] [WORKING_DIRECTORY dir])
# Registers a GoogleTest executable with ctest.
#
# On the host every test case becomes its own ctest test ("prefix.Suite.Case"),
# so ctest runs them in parallel and names each failure. The suites listed in
# SLOW_SUITES (end-to-end runs of the real program) carry the label "slow":
# `ctest -LE slow` runs the fast set alone.
#
# In a cross build the executable is one ctest test run through
# CMAKE_CROSSCOMPILING_EMULATOR (Wine for the Windows build): starting the
# emulator once per case would cost more than the cases themselves; the
# GoogleTest output still names each failing case. CROSS_SKIP lists the
# cases (GoogleTest patterns) left out there; each use says why. Executables
# with the same CROSS_LOCK never run at the same time there (the simulator's
# named file mapping exists once per Windows session).
function(stewdesk_add_gtest)
  cmake_parse_arguments(T "" "TARGET;NAME;WORKING_DIRECTORY;CROSS_LOCK" "SLOW_SUITES;CROSS_SKIP" ${ARGN})
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(CMAKE_CROSSCOMPILING)
    set(args "")
    if(T_CROSS_SKIP)
      list(JOIN T_CROSS_SKIP ":" skip)
      set(args "--gtest_filter=-${skip}")
    endif()
    add_test(NAME ${T_NAME} COMMAND ${T_TARGET} ${args} WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
    set_tests_properties(${T_NAME} PROPERTIES LABELS cross TIMEOUT 900)
    if(T_CROSS_LOCK)
      set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK ${T_CROSS_LOCK})
    endif()
    return()
  endif()
  set(fast_filter "")
  if(T_SLOW_SUITES)
    list(TRANSFORM T_SLOW_SUITES APPEND ".*" OUTPUT_VARIABLE slow_patterns)
    list(JOIN slow_patterns ":" slow_filter)
    set(fast_filter "-${slow_filter}")
    gtest_discover_tests(${T_TARGET} TEST_PREFIX "${T_NAME}." TEST_FILTER "${slow_filter}"
      WORKING_DIRECTORY ${T_WORKING_DIRECTORY} DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS slow TIMEOUT 600)
  endif()
  if(fast_filter)
    gtest_discover_tests(${T_TARGET} TEST_PREFIX "${T_NAME}." TEST_FILTER "${fast_filter}"
      WORKING_DIRECTORY ${T_WORKING_DIRECTORY} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  else()
    gtest_discover_tests(${T_TARGET} TEST_PREFIX "${T_NAME}."
      WORKING_DIRECTORY ${T_WORKING_DIRECTORY} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
