# Floors of the tree, by source folder: a folder includes nothing of a
# folder on a higher floor, whatever the links between their libraries allow
# (a link may be the back edge of a cycle) and inside one library too. A
# folder takes the floor of the longest entry that holds it; every folder of
# a library must have one. Read by cmake/check-layering.cmake.
set(VELK_FLOORS
    # 0: the platform layer and the run time.
    platform=0 runtime=0
    # 1: the kernel: record files, services, dialogs, screen.
    storage=1 core=1 screen=1
    # 2: the base libraries on the kernel.
    cad=2 fileindex=2 alignment/alnbase=2 print/druck=2 print/gdiprn=2 print/vlklst=2 points/ptbase=2 plot=2
    raster/raster=2 conv=2
    # 3: the record editor.
    recedit=3
    # 4: the libraries on the record editor.
    print/symcalc=4 print/layout=4 alignment/chain=4 alignment/alndraw=4 alignment/weiche=4 survey=4 points/ptmgr=4
    # 5: the site plan's ground floor: its records, files, layers, sheets
    # and settings.
    siteplan/store=5
    # 6: the site plan above its store: the session and its dialogs (whose
    # routine switchboard the presentation and input call), presentation,
    # input, objects and exchange, and the libraries that share their cycles.
    siteplan/session=6 siteplan/present=6 siteplan/interact=6 siteplan/objects=6 siteplan/exchange=6 background=6
    areas=6 raster/imgsite=6 sewer=6
    # 7: the converter modules.
    convmodules=7)

# Upward includes the tree still has, as "file>header": each names a call
# that still has to move down or be turned into a hook. One that no longer
# happens is an error, so the list only shrinks.
set(VELK_FLOOR_EXCEPTIONS
    # Start-up loads every library; the table printout prints.
    core/services/src/startup.cpp>cad/cad.h
    core/services/src/startup.cpp>dindex/dindex.h
    core/dialogs/src/tableprint.cpp>druck/druck.h)
