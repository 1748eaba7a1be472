# Test of the layering check's floors, run by CTest: small trees of two
# libraries (one of two folders, linked both ways) written under WORK_DIR
# and run through the check, which must pass or name the upward include.
#   cmake -DCHECKER=<repo>/cmake/check-layering.cmake -DWORK_DIR=<dir> -P test-floors.cmake
cmake_minimum_required(VERSION 3.25)

set(errors "")

# case: its name, the extra include of low/a/src/a.cpp (or none), the listed
# exceptions, an extra library line, and the text the check must print
# (empty: it must pass).
function(run_case name include exceptions extra expected)
    set(root "${WORK_DIR}/${name}")
    file(REMOVE_RECURSE "${root}")
    file(WRITE "${root}/cmake/deliverables.cmake"
         "velk_library(_LOW DIRS low/a low/b LINKS _HIGH)\nvelk_library(_HIGH DIRS high LINKS _LOW)\n${extra}\n")
    file(WRITE "${root}/cmake/floors.cmake"
         "set(VELK_FLOORS low=1 low/b=2 high=3)\nset(VELK_FLOOR_EXCEPTIONS ${exceptions})\n")
    file(WRITE "${root}/low/a/include/a/a.h" "#pragma once\n")
    file(WRITE "${root}/low/b/include/b/b.h" "#pragma once\n#include \"a/a.h\"\n")
    file(WRITE "${root}/low/b/src/b_internal.h" "#pragma once\n")
    file(WRITE "${root}/high/include/high/high.h" "#pragma once\n#include \"b/b.h\"\n")
    file(WRITE "${root}/high/src/high.cpp" "#include \"high/high.h\"\n#include \"a/a.h\"\n")
    file(WRITE "${root}/low/b/src/b.cpp" "#include \"b/b.h\"\n#include \"b_internal.h\"\n")
    set(a "#include \"a/a.h\"\n")
    if(include)
        string(APPEND a "#include \"${include}\"\n")
    endif()
    file(WRITE "${root}/low/a/src/a.cpp" "${a}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${root} -P "${CHECKER}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REGEX REPLACE "[ \n]+" " " text "${out}${err}")
    if(expected STREQUAL "")
        if(NOT rc EQUAL 0)
            set(errors "${errors}\n${name}: the check failed: ${text}" PARENT_SCOPE)
        endif()
    elseif(rc EQUAL 0)
        set(errors "${errors}\n${name}: the check passed" PARENT_SCOPE)
    else()
        string(FIND "${text}" "${expected}" at)
        if(at LESS 0)
            set(errors "${errors}\n${name}: no \"${expected}\" in: ${text}" PARENT_SCOPE)
        endif()
    endif()
endfunction()

run_case(clean "" "" "" "")
run_case(back_edge "high/high.h" "" ""
         "low/a/src/a.cpp: floor 1 (low/a) includes \"high/high.h\" of floor 3 (high)")
run_case(same_library "b/b.h" "" ""
         "low/a/src/a.cpp: floor 1 (low/a) includes \"b/b.h\" of floor 2 (low/b)")
run_case(relative_path "../../b/src/b_internal.h" "" ""
         "low/a/src/a.cpp: floor 1 (low/a) includes \"../../b/src/b_internal.h\" of floor 2 (low/b)")
run_case(listed "high/high.h" "low/a/src/a.cpp>high/high.h" "" "")
run_case(stale "" "low/a/src/a.cpp>high/high.h" ""
         "the exception low/a/src/a.cpp>high/high.h no longer happens")
run_case(no_floor "" "" "velk_library(_OTHER DIRS other LINKS _LOW)" "other: the folder has no floor")

if(errors)
    message(FATAL_ERROR "floors check:${errors}")
endif()
message(STATUS "floors check: every case as expected")
