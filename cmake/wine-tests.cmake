# The Windows build's tests run on this Linux machine under Wine: ctest starts
# each test program through scripts/wine-run (the cross-compiling emulator)
# in a Wine prefix of the build tree. The "wine" fixture makes that prefix and
# keeps one wineserver running for the whole ctest run, then stops it; every
# test that starts a Windows program requires it (tolvane_discover_tests).
# Tests are listed when ctest starts (PRE_TEST), so building never starts Wine.

set(TOLVANE_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(TOLVANE_WINE_RUN ${CMAKE_SOURCE_DIR}/scripts/wine-run)
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOLVANE_WINE_RUN} ${TOLVANE_WINE_PREFIX})
endif()

# wineboot takes 10-20 s on a fresh prefix, more on a loaded machine.
add_test(NAME Wine.Start COMMAND ${TOLVANE_WINE_RUN} ${TOLVANE_WINE_PREFIX} --start)
set_tests_properties(Wine.Start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
add_test(NAME Wine.Stop COMMAND ${TOLVANE_WINE_RUN} ${TOLVANE_WINE_PREFIX} --stop)
set_tests_properties(Wine.Stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 120)
