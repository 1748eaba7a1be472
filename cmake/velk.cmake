# Build helpers: one call per deliverable, one per test program.
#
#   velk_library(_BLOCK FILE _BLOCK.DLL DIRS storage/block LINKS _RUNTIME ...
#                VERSION " 7.500  " DATE "        " STAMPNAME "_BLOCK")
#
# OTHER "text" gives the 8 characters the version routine answers for modes
# other than 0 and 1 (without it those modes leave the field alone).
# VERSMODE0 answers the version for mode 0 only: a negative mode is then one
# of the other modes (the converter modules); without it every mode <= 0
# answers the version.
#
# A library's sources are <dir>/src/*.cpp of each of its DIRS, its public
# headers <dir>/include, its tests <dir>/tests/*_test.cpp (one GoogleTest
# program per library, test__BLOCK). A <dir>/CMakeLists.txt, when present,
# is added for anything extra (texts, benchmarks, tools).
#
# LINKS lists the deliverable's links. Only those already defined (earlier in
# cmake/deliverables.cmake) become DT_NEEDED entries; the rest are back edges
# of a cycle, left undefined and resolved at load time (global scope).

include_guard(GLOBAL)

# No process-wide unique symbols (GCC makes inline variables and template
# statics of the standard headers STB_GNU_UNIQUE): the loader never unloads
# a library that defined one first, so which libraries a release really
# unloads would depend on what each one happened to instantiate. Without
# them they are ordinary weak symbols, one copy in the global scope all
# libraries are loaded with. Clang never makes them.
add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fno-gnu-unique>)

set(VELK_ALL_LIBRARIES "" CACHE INTERNAL "")

function(_velk_pad out text width)
    string(LENGTH "${text}" len)
    set(res "${text}")
    while(len LESS width)
        string(APPEND res " ")
        math(EXPR len "${len} + 1")
    endwhile()
    set(${out} "${res}" PARENT_SCOPE)
endfunction()

function(velk_library name)
    cmake_parse_arguments(L "NOVERSEXPORT;VERSMODE0" "FILE;VERSION;DATE;STAMPNAME;VERSROUTINE;OTHER;GUARDFAILURE" "DIRS;LINKS" ${ARGN})
    if(NOT DEFINED L_GUARDFAILURE)
        set(L_GUARDFAILURE -1)
    endif()
    if(NOT L_FILE)
        set(L_FILE "${name}.DLL")
    endif()
    if(NOT L_VERSION)
        set(L_VERSION " 7.500  ")
    endif()
    if(NOT L_DATE)
        set(L_DATE "        ")
    endif()
    if(NOT L_STAMPNAME)
        set(L_STAMPNAME "${name}")
    endif()
    if(NOT L_VERSROUTINE)
        string(REGEX REPLACE "^_" "" bare "${name}")
        set(L_VERSROUTINE "VERS_${bare}")
    endif()

    set(srcs "")
    set(incs "")
    set(tests "")
    foreach(d IN LISTS L_DIRS)
        file(GLOB s CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${d}/src/*.cpp")
        file(GLOB t CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${d}/tests/*_test.cpp")
        list(APPEND srcs ${s})
        list(APPEND tests ${t})
        list(APPEND incs "${PROJECT_SOURCE_DIR}/${d}/include")
    endforeach()

    _velk_pad(VELK_LIB_VERSION "${L_VERSION}" 8)
    _velk_pad(VELK_LIB_STAMPNAME "${L_STAMPNAME}" 8)
    set(VELK_LIB_NAME "${L_FILE}")
    set(VELK_LIB_DATE "${L_DATE}")
    set(VELK_LIB_OTHER "${L_OTHER}")
    if(L_VERSMODE0)
        set(VELK_LIB_VERSNEGATIVE "false")
    else()
        set(VELK_LIB_VERSNEGATIVE "true")
    endif()
    set(VELK_LIB_VERSROUTINE "${L_VERSROUTINE}")
    # A library whose version routine is its own (NOVERSEXPORT) keeps it
    # out of its export table; the stamp is carried all the same.
    if(L_NOVERSEXPORT)
        set(VELK_LIB_VERSLINKAGE "extern \"C\"")
        set(exported_routine "")
    else()
        set(VELK_LIB_VERSLINKAGE "VELK_EXPORT")
        set(exported_routine "${L_VERSROUTINE}")
    endif()
    set(gen "${PROJECT_BINARY_DIR}/gen/${name}_version.cpp")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/version.cpp.in" "${gen}" @ONLY)

    add_library(${name} SHARED ${srcs} ${gen})
    set_target_properties(${name} PROPERTIES
        OUTPUT_NAME "${L_FILE}" PREFIX "" SUFFIX ""
        LIBRARY_OUTPUT_DIRECTORY "${VELK_BIN_DIR}"
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
        BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN"
        VELK_LINKS "${L_LINKS}" VELK_TESTS "${tests}"
        VELK_VERSION "${VELK_LIB_VERSION}" VELK_STAMPNAME "${VELK_LIB_STAMPNAME}"
        VELK_VERSROUTINE "${exported_routine}" VELK_FILE "${L_FILE}" VELK_OTHER "${L_OTHER}")
    foreach(i IN LISTS incs)
        if(EXISTS "${i}")
            target_include_directories(${name} PUBLIC "${i}")
        endif()
    endforeach()
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions -Wl,--no-as-needed)
    # The run time stays until the process ends, released or not: it carries
    # FreeType, Cairo and Xlib, whose process-wide caches are never given
    # back and would be lost memory if those libraries were unloaded.
    if(name STREQUAL "_RUNTIME")
        target_link_options(${name} PRIVATE -Wl,-z,nodelete)
    endif()
    set(fwd "")
    foreach(dep IN LISTS L_LINKS)
        if(TARGET ${dep})
            list(APPEND fwd ${dep})
        endif()
    endforeach()
    if(NOT name STREQUAL "_RUNTIME")
        list(PREPEND fwd _RUNTIME)
    endif()
    list(REMOVE_DUPLICATES fwd)
    # Headers of every listed library are visible, back edges included:
    # a back edge is still a declared call, only bound at load time.
    foreach(dep IN LISTS fwd)
        target_link_libraries(${name} PUBLIC ${dep})
    endforeach()
    set(VELK_ALL_LIBRARIES "${VELK_ALL_LIBRARIES};${name}" CACHE INTERNAL "")

    velk_add_guards(${name} ${L_GUARDFAILURE} ${L_DIRS})

    # Program texts: <dir>/texts/*.vtx compiled into the library's text table.
    if(COMMAND velk_add_texts)
        velk_add_texts(${name} ${L_DIRS})
    endif()

    foreach(d IN LISTS L_DIRS)
        if(EXISTS "${PROJECT_SOURCE_DIR}/${d}/CMakeLists.txt")
            add_subdirectory("${PROJECT_SOURCE_DIR}/${d}" "${PROJECT_BINARY_DIR}/${d}")
        endif()
    endforeach()
endfunction()

# Export guards: tools/guardgen reads the VELK_EXPORT declarations of the
# library's public headers and writes a guard for each routine, which calls
# the routine's own code (renamed NAME__body for every source of the library
# by the included header) and turns a C++ exception into the library's
# failure result `failure` (velk/guard.h). The bodies stay local to the
# library (guards.map). gen/<name>_guards.txt lists the guarded routines for
# the build's own check.
function(velk_add_guards name failure)
    set(headers "")
    foreach(d IN LISTS ARGN)
        file(GLOB_RECURSE h CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${d}/include/*.h")
        list(APPEND headers ${h})
    endforeach()
    list(SORT headers)
    set(gen "${PROJECT_BINARY_DIR}/gen")
    set(run "")
    if(VELK_EMULATOR)
        set(run "${VELK_EMULATOR}")
    endif()
    add_custom_command(OUTPUT "${gen}/${name}_guarded.h" "${gen}/${name}_guards.cpp" "${gen}/${name}_guards.txt"
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                ${run} $<TARGET_FILE:guardgen> --library ${name} --failure ${failure}
                --rename "${gen}/${name}_guarded.h" --output "${gen}/${name}_guards.cpp"
                --list "${gen}/${name}_guards.txt" ${headers}
        DEPENDS guardgen $<TARGET_NAME_IF_EXISTS:shadowkeep> ${headers}
        COMMENT "Guarding the exported routines of ${name}"
        VERBATIM)
    target_sources(${name} PRIVATE "${gen}/${name}_guards.cpp" "${gen}/${name}_guarded.h")
    target_compile_options(${name} PRIVATE -include "${gen}/${name}_guarded.h")
    target_link_options(${name} PRIVATE "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/guards.map")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/guards.map")
endfunction()

# Libraries reachable from `name` along every listed link, back edges too.
function(velk_closure out)
    set(todo ${ARGN})
    set(seen "")
    while(todo)
        list(POP_FRONT todo cur)
        if(cur IN_LIST seen OR NOT TARGET ${cur})
            continue()
        endif()
        list(APPEND seen ${cur})
        get_target_property(links ${cur} VELK_LINKS)
        if(links)
            list(APPEND todo ${links})
        endif()
        if(NOT cur STREQUAL "_RUNTIME")
            list(APPEND todo _RUNTIME)
        endif()
    endwhile()
    set(${out} "${seen}" PARENT_SCOPE)
endfunction()

# Back-edge headers: once every library exists, give each the include
# folders of its back-edge links too.
function(velk_finish_libraries)
    foreach(name IN LISTS VELK_ALL_LIBRARIES)
        if(NOT name)
            continue()
        endif()
        get_target_property(links ${name} VELK_LINKS)
        foreach(dep IN LISTS links)
            if(TARGET ${dep})
                target_include_directories(${name} PRIVATE
                    $<TARGET_PROPERTY:${dep},INTERFACE_INCLUDE_DIRECTORIES>)
            endif()
        endforeach()
    endforeach()
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/unity-skip.cmake")

# One GoogleTest program per library from its tests/*_test.cpp. It links the
# whole closure of the library so back edges resolve as they do at run time.
# Extra sources or libraries: velk_test_extra(_BLOCK SOURCES .. LIBS ..).
function(velk_add_library_tests)
    foreach(name IN LISTS VELK_ALL_LIBRARIES)
        if(NOT name)
            continue()
        endif()
        get_target_property(tests ${name} VELK_TESTS)
        if(NOT tests)
            continue()
        endif()
        velk_closure(libs ${name})
        set(exe "test_${name}")
        get_target_property(xsrc ${name} VELK_TEST_SOURCES)
        get_target_property(xlib ${name} VELK_TEST_LIBS)
        if(NOT xsrc)
            set(xsrc "")
        endif()
        if(NOT xlib)
            set(xlib "")
        endif()
        add_executable(${exe} ${tests} ${xsrc})
        # Every library of the closure stays needed: back edges resolve
        # against libraries the program itself never calls.
        target_link_options(${exe} PRIVATE -Wl,--no-as-needed)
        target_link_libraries(${exe} PRIVATE ${libs} ${xlib} velk_test_main GTest::gmock)
        target_compile_definitions(${exe} PRIVATE
            VELK_BIN_DIR="${VELK_BIN_DIR}" VELK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
        # The shared test helpers (temporary folders, failure walks; the
        # screen of the fixtures above it in tests/support).
        target_include_directories(${exe} PRIVATE "${PROJECT_SOURCE_DIR}/platform/tests"
                                                  "${PROJECT_SOURCE_DIR}/tests/support")
        set_target_properties(${exe} PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/tests"
            BUILD_RPATH "${VELK_BIN_DIR}")
        velk_test_pch(${exe})
        if(VELK_TEST_UNITY)
            set_target_properties(${exe} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
            foreach(src IN LISTS tests xsrc)
                file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${src}")
                if(rel IN_LIST VELK_TEST_UNITY_SKIP)
                    set_source_files_properties("${src}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
                endif()
            endforeach()
            # A fixture of one source is a type of an included file to the
            # batch; its tests deriving from it are no fault there.
            target_compile_options(${exe} PRIVATE -Wno-subobject-linkage)
        endif()
        velk_add_test_runs(${exe} ${name} SOURCES ${tests} ${xsrc})
        # The same program with the full rounds of its long tests, every
        # test walked at every step; only `ctest -L full` runs it (`make
        # test` leaves the label out and walks a sample).
        add_test(NAME ${name}.full COMMAND ${exe})
        set_tests_properties(${name}.full PROPERTIES LABELS full
            ENVIRONMENT "VELK_TEST=1;VELK_FULL_ROUNDS=1;VELK_TEST_EACH=suite;VELK_TEST_WALK=all;VELK_TEST_WALK_KNOWN=${PROJECT_SOURCE_DIR}/tests/walk_known/${exe}.txt;VELK_TEST_LAYOUT_KNOWN=${PROJECT_SOURCE_DIR}/tests/layout_known.txt;ASAN_OPTIONS=${VELK_TEST_ASAN_OPTIONS}")
    endforeach()
endfunction()

# GoogleTest's header costs seconds in every test source: every test
# program reuses the one precompiled for its main (velk_test_main), and is
# compiled with its flags.
function(velk_test_pch exe)
    target_precompile_headers(${exe} REUSE_FROM velk_test_main)
    # Test code may drop an answer it does not check.
    target_compile_options(${exe} PRIVATE ${VELK_TEST_ASAN_FLAGS} -Wno-unused-result)
endfunction()

# CTest runs a test program through its main (platform/tests/each_main.cpp):
# every test suite in a process of its own, forked from the loaded program,
# as the test `<prefix>.each`, or, for a program with many tests, split into
# tests `<prefix>.each<k>of<n>` that CTest can run side by side. The tests
# counted in SOURCES decide the split and tell CTest to start the longest
# runs first.
# make test walks a sample of every program's tests (each_main.cpp).
option(VELK_TEST_WALK_SAMPLE "make test walks a sample of the tests under failures" ON)
if(VELK_TEST_WALK_SAMPLE)
    set(VELK_TEST_WALK_ENV "VELK_TEST_WALK=sample;")
else()
    set(VELK_TEST_WALK_ENV "")
endif()

function(velk_add_test_runs exe prefix)
    cmake_parse_arguments(T "" "" "SOURCES;ENVIRONMENT" ${ARGN})
    set(count 0)
    foreach(src IN LISTS T_SOURCES)
        file(STRINGS "${src}" lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
        list(LENGTH lines n)
        math(EXPR count "${count} + ${n}")
    endforeach()
    math(EXPR shards "(${count} + 119) / 120")
    if(shards LESS 1)
        set(shards 1)
    endif()
    math(EXPR cost "${count} / ${shards} + 1")
    foreach(k RANGE 1 ${shards})
        if(shards EQUAL 1)
            set(test ${prefix}.each)
        else()
            set(test ${prefix}.each${k}of${shards})
        endif()
        add_test(NAME ${test} COMMAND ${exe})
        # The program stops a process after 300 s per test in it; the run
        # as a whole gets what all of them may need.
        set_tests_properties(${test} PROPERTIES TIMEOUT 14400 COST ${cost} ENVIRONMENT
            "VELK_TEST=1;VELK_TEST_EACH=suite;VELK_TEST_SHARD=${k}/${shards};${VELK_TEST_WALK_ENV}VELK_TEST_WALK_KNOWN=${PROJECT_SOURCE_DIR}/tests/walk_known/${exe}.txt;VELK_TEST_LAYOUT_KNOWN=${PROJECT_SOURCE_DIR}/tests/layout_known.txt;ASAN_OPTIONS=${VELK_TEST_ASAN_OPTIONS};${T_ENVIRONMENT}")
    endforeach()
endfunction()

function(velk_test_extra name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    set_property(TARGET ${name} APPEND PROPERTY VELK_TEST_SOURCES ${T_SOURCES})
    set_property(TARGET ${name} APPEND PROPERTY VELK_TEST_LIBS ${T_LIBS})
endfunction()

# A Google Benchmark program in bench/.
function(velk_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT VELK_BENCH)
        return()
    endif()
    velk_closure(libs ${B_LIBS})
    add_executable(${name} ${B_SOURCES})
    # Benchmark code, like test code, may drop an answer it does not measure.
    target_compile_options(${name} PRIVATE -Wno-unused-result)
    target_link_options(${name} PRIVATE -Wl,--no-as-needed)
    target_link_libraries(${name} PRIVATE ${libs} benchmark::benchmark benchmark::benchmark_main)
    set_target_properties(${name} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bench"
        BUILD_RPATH "${VELK_BIN_DIR}")
endfunction()

# Writes gen/velk_manifest.h: every deliverable with its file name, version
# routine, version and stamp name, for the tests and the demo.
function(velk_write_manifest)
    set(body "// Generated: the deliverables of the build.\n#pragma once\n\nnamespace velk_manifest {\nstruct Deliverable { const char* file; const char* routine; const char* version; const char* stamp_name; const char* other; };\ninline constexpr Deliverable kDeliverables[] = {\n")
    set(count 0)
    foreach(name IN LISTS VELK_ALL_LIBRARIES)
        if(NOT name)
            continue()
        endif()
        get_target_property(f ${name} VELK_FILE)
        get_target_property(r ${name} VELK_VERSROUTINE)
        get_target_property(v ${name} VELK_VERSION)
        get_target_property(s ${name} VELK_STAMPNAME)
        get_target_property(o ${name} VELK_OTHER)
        if(NOT o)
            set(o "")
        endif()
        string(APPEND body "    {\"${f}\", \"${r}\", \"${v}\", \"${s}\", \"${o}\"},\n")
        math(EXPR count "${count} + 1")
    endforeach()
    string(APPEND body "};\ninline constexpr int kCount = ${count};\ninline constexpr const char* kBinDir = \"${VELK_BIN_DIR}\";\n}  // namespace velk_manifest\n")
    file(WRITE "${PROJECT_BINARY_DIR}/gen/velk_manifest.h.tmp" "${body}")
    configure_file("${PROJECT_BINARY_DIR}/gen/velk_manifest.h.tmp" "${PROJECT_BINARY_DIR}/gen/velk_manifest.h" COPYONLY)
endfunction()

# Last of all: every program of a sanitizer build under the emulator names
# the loader audit module (tools/shadowkeep), which is built before any of
# them runs.
function(velk_finish_programs)
    if(NOT TARGET shadowkeep)
        return()
    endif()
    set(dirs "${PROJECT_SOURCE_DIR}")
    while(dirs)
        list(POP_FRONT dirs dir)
        get_property(subs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
        list(APPEND dirs ${subs})
        get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
        foreach(t IN LISTS targets)
            get_target_property(type ${t} TYPE)
            if(NOT type STREQUAL "EXECUTABLE")
                continue()
            endif()
            add_dependencies(${t} shadowkeep)
        endforeach()
    endwhile()
endfunction()
