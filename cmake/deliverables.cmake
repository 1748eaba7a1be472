# The 45 deliverables in link order. A library links (DT_NEEDED) against the
# listed libraries defined above it; the others are back edges of a cycle.
# Versions and dates are those the libraries state; " 7.500  " with a blank
# date where a library states none.

set(L_BLOCK   _SCREEN _DINDEX _GFXKIT _FILESYS _VELK)
set(L_FILESYS _SCREEN _GFXKIT _VELK _BLOCK)
set(L_VELK    _DRUCK _GFXKIT _BLOCK _DINDEX _CAD _FILESYS _SCREEN)
set(L_SCREEN  _VELK _BLOCK _FILESYS _GFXKIT)
set(L_GFXKIT  _DINDEX _FILESYS _VELK _SCREEN _BLOCK _CAD)
set(L_CAD     _BLOCK _GFXKIT _FILESYS _VELK _SCREEN)

velk_library(_RUNTIME DIRS platform runtime)
velk_library(_BLOCK   DIRS storage/block   LINKS ${L_BLOCK})
velk_library(_FILESYS DIRS storage/filesys LINKS ${L_FILESYS}
             VERSION " 7.515  ")
velk_library(_VELK    DIRS core/services core/dialogs LINKS ${L_VELK}
             VERSION " 7.516  " DATE "08.05.96")
velk_library(_SCREEN  DIRS screen/screen   LINKS ${L_SCREEN})
velk_library(_GFXKIT  DIRS screen/gfxkit   LINKS ${L_GFXKIT})
velk_library(_CAD     DIRS cad             LINKS ${L_CAD}
             VERSION " 7.516  " DATE "01.08.94" VERSMODE0)
velk_library(_DINDEX  DIRS fileindex DATE "12.12.26"
             LINKS _GFXKIT _ALNBASE _CAD _BLOCK _SCREEN _FILESYS _VELK)
velk_library(_ALNBASE DIRS alignment/alnbase DATE "12.12.26"
             LINKS _DINDEX _CAD _BLOCK _SCREEN _VELK _FILESYS)
velk_library(_TBX     DIRS storage/tbx
             LINKS _VELK _CAD _BLOCK _SCREEN _FILESYS
             VERSION " 7.515  ")
velk_library(_DRUCK   DIRS print/druck
             LINKS _CAD _BLOCK _DINDEX _VELK _GDIPRN _FILESYS _SCREEN
             DATE "12.01.98")
velk_library(_GDIPRN  DIRS print/gdiprn
             LINKS _DINDEX _FILESYS _SCREEN _CAD _DRUCK _BLOCK _VELK _GFXKIT)
velk_library(_VLKLST  DIRS print/vlklst
             LINKS _BLOCK _DINDEX _FILESYS _VELK _SCREEN
             DATE "12.02.97")
velk_library(_RECEDIT DIRS recedit
             LINKS _DRUCK _VLKLST _ALNBASE _BLOCK _DINDEX _FILESYS _SCREEN _VELK
             VERSION " 7.515  " DATE "16.11.98")
velk_library(_SYMCALC DIRS print/symcalc
             LINKS _RECEDIT _VELK _BLOCK _FILESYS _SCREEN
             VERSION " 7.515  " DATE "08.06.98")
velk_library(_LAYOUT  DIRS print/layout
             LINKS _RECEDIT _DINDEX _VLKLST _VELK _BLOCK _DRUCK _FILESYS _SYMCALC _SCREEN)
velk_library(_PTBASE  DIRS points/ptbase
             LINKS _BLOCK _SCREEN _VELK _FILESYS
             VERSION " 7.516* ")
velk_library(_CHAIN   DIRS alignment/chain
             LINKS _BLOCK _PTBASE _ALNBASE _DINDEX _FILESYS _SCREEN _VELK
             VERSION " 7.516  " DATE "12.07.99")
velk_library(_PENFONT DIRS plot/penfont
             LINKS _GFXKIT _CAD _DINDEX _FILESYS _SCREEN _BLOCK _VELK)
velk_library(_VECDRAW DIRS plot/vecdraw plot/plotfile
             LINKS _FILESYS _BLOCK _PENFONT _DINDEX _CAD _VELK)
velk_library(_PLOT    DIRS plot/plot plot/plotfile
             LINKS _CAD _BLOCK _SCREEN _VECDRAW _PENFONT _FILESYS _VELK)
velk_library(_RASTER  DIRS raster/raster
             LINKS _DINDEX _FILESYS _SCREEN _BLOCK _VELK _GFXKIT _CAD)
velk_library(_ALNDRAW DIRS alignment/alndraw DATE "13.12.26"
             LINKS _WEICHE _FILESYS _DINDEX _BLOCK _SCREEN _CAD _VELK _ALNBASE)
velk_library(_WEICHE  DIRS alignment/weiche
             LINKS _DINDEX _SCREEN _CAD _ALNDRAW _BLOCK _FILESYS _ALNBASE _VELK
             VERSION " 7.519  " DATE "14.07.98")
velk_library(_SURVEY  DIRS survey
             LINKS _DINDEX _ALNBASE _BLOCK _SYMCALC _SCREEN _CAD _VELK _FILESYS _PTMGR _PTBASE)
velk_library(_PTMGR   DIRS points/ptmgr
             LINKS _SURVEY _ALNDRAW _ALNBASE _RECEDIT _DINDEX _LAYOUT _CAD _BLOCK _SITELIB
                   _VELK _FILESYS _SCREEN _PTBASE
             VERSION " 7.516  " DATE "17.08.98" OTHER "????????")
velk_library(_SITELIB DIRS siteplan/store siteplan/session siteplan/present siteplan/interact siteplan/objects siteplan/exchange
             DATE "15.04.99"
             LINKS _DRUCK _VLKLST _RECEDIT _FLAECHE _ALNBASE _DINDEX _BLOCK _MESH _DRWDATA
                   _WEICHE _ALNDRAW _IMGSITE _PTMGR _PTBASE _VECDRAW _CAD _VELK _SCREEN _FILESYS)
# The optional triangle module as a host loads it, for the site-plan session
# tests only (never among the deliverables' folder).
if(VELK_TESTS)
    add_library(SITELIB_TRIMESH_TEST SHARED siteplan/store/tests/trimesh_module.cpp)
    set_target_properties(SITELIB_TRIMESH_TEST PROPERTIES
        OUTPUT_NAME "_TRIMESH.DLL" PREFIX "" SUFFIX ""
        LIBRARY_OUTPUT_DIRECTORY "${VELK_BIN_DIR}/testmodules"
        CXX_VISIBILITY_PRESET hidden)
    cmake_language(DEFER CALL add_dependencies test__SITELIB SITELIB_TRIMESH_TEST)
    add_library(SITELIB_HEIGHTS_TEST SHARED siteplan/present/tests/modules/heights_module.cpp)
    set_target_properties(SITELIB_HEIGHTS_TEST PROPERTIES
        OUTPUT_NAME "_TRIMESH.DLL" PREFIX "" SUFFIX ""
        LIBRARY_OUTPUT_DIRECTORY "${VELK_BIN_DIR}/testmodules/heights"
        CXX_VISIBILITY_PRESET hidden)
    cmake_language(DEFER CALL add_dependencies test__SITELIB SITELIB_HEIGHTS_TEST)
endif()
# Stand-ins of the site-plan library and the point database that the tests
# of the alignment drawing and turnout libraries bind by index, in a folder
# of their own (never among the deliverables).
if(VELK_TESTS)
    foreach(stand_in IN ITEMS SITELIB PTBASE)
        string(TOLOWER "${stand_in}" file)
        add_library(ALNDRAW_${stand_in}_STAND_IN SHARED alignment/alndraw/tests/modules/${file}_stand_in.cpp)
        # The real libraries' headers: the stand-ins are defined against them.
        target_include_directories(ALNDRAW_${stand_in}_STAND_IN PRIVATE "${PROJECT_SOURCE_DIR}/runtime/include"
            "${PROJECT_SOURCE_DIR}/alignment/alnbase/include" "${PROJECT_SOURCE_DIR}/siteplan/present/include"
            "${PROJECT_SOURCE_DIR}/siteplan/interact/include" "${PROJECT_SOURCE_DIR}/points/ptbase/include"
            "${PROJECT_SOURCE_DIR}/points/ptmgr/include")
        set_target_properties(ALNDRAW_${stand_in}_STAND_IN PROPERTIES
            OUTPUT_NAME "_${stand_in}.DLL" PREFIX "" SUFFIX ""
            LIBRARY_OUTPUT_DIRECTORY "${VELK_BIN_DIR}/testmodules/stand-ins"
            CXX_VISIBILITY_PRESET hidden)
    endforeach()
    cmake_language(DEFER CALL add_dependencies test__ALNDRAW ALNDRAW_SITELIB_STAND_IN ALNDRAW_PTBASE_STAND_IN)
    cmake_language(DEFER CALL add_dependencies test__WEICHE ALNDRAW_SITELIB_STAND_IN ALNDRAW_PTBASE_STAND_IN)
endif()
velk_library(_MESH    DIRS background/mesh
             LINKS _PLOT _ALNBASE _VELK _TBX _SITELIB _CAD _BLOCK _SCREEN _FILESYS)
velk_library(_DRWDATA DIRS background/drwdata
             LINKS _PTMGR _PTBASE _PLOT _DINDEX _VELK _SITELIB _CAD _BLOCK _FILESYS _SCREEN)
velk_library(_FLAECHE DIRS areas
             LINKS _PTMGR _TBX _PTBASE _ALNBASE _BLOCK _SITELIB _SCREEN _SURVEY _CAD _LAYOUT
                   _VELK _FILESYS _MESH)
velk_library(_IMGSITE DIRS raster/imgsite
             LINKS _SITELIB _GFXKIT _ALNBASE _DINDEX _SCREEN _FILESYS _CAD _BLOCK _VELK _RASTER)
velk_library(_KANAL   DIRS sewer DATE "13.12.26"
             LINKS _CHAIN _PTBASE _DINDEX _VLKLST _RECEDIT _ALNBASE _SITELIB _PLOT _CAD _SCREEN
                   _BLOCK _FILESYS _VELK)
velk_library(CONV75   DIRS conv
             LINKS _GFXKIT _ALNBASE _VLKLST _SCREEN _BLOCK _CAD _VELK _DRUCK _GDIPRN _FILESYS
             VERSION " 7.516  ")

# Converter modules: version routine named after the module routine, the
# version for mode 0 only; the modules without one carry their stamp and keep
# the routine internal.
velk_library(CV_SETUP DIRS convmodules/cv_setup convmodules/common LINKS CONV75 _FILESYS _VELK
             VERSION " 7.515  " DATE "06.06.66" VERSROUTINE VERS_CV_SETUP VERSMODE0)
velk_library(CV_INDEX DIRS convmodules/cv_index convmodules/common LINKS _FILESYS _BLOCK CONV75 _VELK _DINDEX
             VERSION " 7.515  " DATE "01.02.98" VERSROUTINE VERS_CV_INDEX NOVERSEXPORT VERSMODE0)
velk_library(CV_ALIGN DIRS convmodules/cv_align convmodules/common
             LINKS _VELK _BLOCK _FILESYS _SCREEN CONV75 _ALNBASE
             VERSION " 7.515  " DATE "05.01.99" VERSROUTINE VERS_CV_ALIGN VERSMODE0)
velk_library(CV_POINT DIRS convmodules/cv_point convmodules/common LINKS CONV75 _VELK _FILESYS _PTBASE
             VERSION " 7.516  " DATE "05.06.98" OTHER "????????" VERSROUTINE VERS_CV_POINT VERSMODE0)
velk_library(CV_SITE  DIRS convmodules/cv_site convmodules/common
             LINKS _TBX _MESH CONV75 _VELK _PTBASE _SITELIB _BLOCK _FILESYS
             VERSION " 7.516  " DATE "05.05.99" VERSROUTINE VERS_CV_SITE VERSMODE0)
velk_library(CV_TURN  DIRS convmodules/cv_turn convmodules/common LINKS _DINDEX _VELK CONV75 _FILESYS _WEICHE _BLOCK
             VERSION " 7.515  " DATE "17.02.99" VERSROUTINE VERS_CV_TURN VERSMODE0)
velk_library(CV_IMAGE DIRS convmodules/cv_image convmodules/common LINKS CONV75 _RASTER _VELK
             VERSION " 7.515  " DATE "29.04.99" VERSROUTINE VERS_CV_IMAGE VERSMODE0)
velk_library(CV_CATCH DIRS convmodules/cv_catch convmodules/kanalfiles convmodules/common LINKS CONV75 _VELK _KANAL _FILESYS
             VERSION " 7.515  " DATE "26.02.99" VERSROUTINE VERS_CV_CATCH NOVERSEXPORT VERSMODE0)
velk_library(CV_SEWER DIRS convmodules/cv_sewer convmodules/kanalfiles convmodules/common LINKS CONV75 _VELK _KANAL _FILESYS
             VERSION " 7.515  " DATE "26.02.99" VERSROUTINE VERS_CV_SEWER NOVERSEXPORT VERSMODE0)
velk_library(CV_COSTS DIRS convmodules/cv_costs convmodules/common LINKS _VELK CONV75 _FILESYS
             VERSION " 7.515  " DATE "21.07.98" VERSROUTINE VERS_CV_COSTS VERSMODE0)
velk_library(CV_DTM   DIRS convmodules/cv_dtm convmodules/common LINKS _BLOCK CONV75 _VELK _FILESYS
             VERSION " 7.515  " DATE "06.10.98" VERSROUTINE VERS_CV_DTM NOVERSEXPORT VERSMODE0)
velk_library(CV_FORMS DIRS convmodules/cv_forms convmodules/common LINKS _VELK _BLOCK CONV75 _FILESYS
             VERSION " 7.515  " DATE "10.03.99" VERSROUTINE VERS_CV_FORMS VERSMODE0)
