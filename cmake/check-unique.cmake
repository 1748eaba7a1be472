# Unload check, run by CTest: no shared object of the build defines a
# process-wide unique symbol (nm type "u", GCC's STB_GNU_UNIQUE for inline
# variables and template statics). The loader never unloads a library that
# defined one first, so which libraries stay loaded would depend on what
# the standard headers happened to pull into which library.
#   cmake -DBIN_DIR=<build>/bin [-DNM=nm] -P check-unique.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT NM)
    set(NM nm)
endif()
file(GLOB objects "${BIN_DIR}/*.DLL" "${BIN_DIR}/*.dll" "${BIN_DIR}/*.so")
if(NOT objects)
    message(FATAL_ERROR "no shared objects in ${BIN_DIR}")
endif()
set(failures "")
foreach(obj IN LISTS objects)
    execute_process(COMMAND "${NM}" -D --defined-only "${obj}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        string(APPEND failures "${obj}: ${NM} failed\n")
        continue()
    endif()
    string(REPLACE "\n" ";" lines "${out}")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[0-9a-fA-F]+ u (.+)$")
            get_filename_component(name "${obj}" NAME)
            string(APPEND failures "${name}: unique symbol ${CMAKE_MATCH_1}\n")
        endif()
    endforeach()
endforeach()
list(LENGTH objects count)
if(failures)
    message(FATAL_ERROR "shared objects that could never be unloaded:\n${failures}")
endif()
message(STATUS "${count} shared objects, none with a unique symbol")
