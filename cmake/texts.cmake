# Program texts: velk_add_texts(<target> <dir>...) compiles the text sources
# <dir>/texts/*.vtx of a library's folders with tools/vtxc into the library's
# binary text table and embeds it, together with the load-time code that
# registers it (see runtime/texttables.h). A library without sources gets
# nothing. The compiler is an i386 program: where the host cannot run those,
# it runs through the emulator.

include_guard(GLOBAL)

function(velk_add_texts target)
    set(sources "")
    foreach(d IN LISTS ARGN)
        file(GLOB found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${d}/texts/*.vtx")
        list(APPEND sources ${found})
    endforeach()
    if(NOT sources)
        return()
    endif()
    list(SORT sources)
    get_target_property(file ${target} VELK_FILE)
    set(out "${PROJECT_BINARY_DIR}/gen/${target}_texts.cpp")
    set(bin "${PROJECT_BINARY_DIR}/gen/${target}_texts.bin")
    set(run "")
    if(VELK_EMULATOR)
        set(run "${VELK_EMULATOR}")
    endif()
    add_custom_command(OUTPUT "${out}" "${bin}"
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                ${run} $<TARGET_FILE:vtxc> --library "${file}" --output "${out}" --binary "${bin}" ${sources}
        DEPENDS vtxc $<TARGET_NAME_IF_EXISTS:shadowkeep> ${sources}
        COMMENT "Compiling the program texts of ${file}"
        VERBATIM)
    target_sources(${target} PRIVATE "${out}")
endfunction()
