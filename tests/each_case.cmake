# SPDX-License-Identifier: MIT
# Read by ctest as it starts, with `cmake`, `program` and `environment` set: one test for each
# test function that a Qt Test program lists, each run in a process of its own and named after
# the program and the function. A program that is not built gives one test that fails; one
# that cannot list its functions stops ctest with the program's own words.
get_filename_component(name "${program}" NAME_WE)
if(NOT EXISTS "${program}")
    add_test("${name}_not_built" "${program}")
    return()
endif()

execute_process(COMMAND "${cmake}" -E env ${environment} "${program}" -functions
                OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE status)

string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listed}")
if(NOT status EQUAL 0 OR NOT functions)
    message(FATAL_ERROR "${program} -functions listed no test functions (${status}):\n${listed}${errors}")
endif()
foreach(function IN LISTS functions)
    string(REPLACE "()" "" function "${function}")
    add_test("${name}_${function}" "${program}" "${function}")
    set_tests_properties("${name}_${function}" PROPERTIES ENVIRONMENT "${environment}")
endforeach()
