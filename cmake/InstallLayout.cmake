# Where an installed KQInstall keeps its parts, relative to the install prefix,
# and where the Windows sub-builds leave the programs that are shipped. kqpack
# is compiled with the data folder's place relative to its own, so an
# installed kqpack finds the launcher image and the installer engine wherever
# the tree is moved to.
include(GNUInstallDirs)

set(KQ_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/kqinstall)
set(KQ_INSTALL_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/kqinstall)
set(KQ_INSTALL_LIB_DIR ${CMAKE_INSTALL_LIBDIR}/kqinstall)
set(KQ_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KQInstall)

# The shipped programs: installed name, and path inside a Windows sub-build.
set(KQ_STUB_FILE_NAME setup.exe)
set(KQ_STUB_BUILD_PATH launcher/setup.exe)
set(KQ_ENGINE_FILE_NAME KQInstall.exe)
set(KQ_ENGINE_BUILD_PATH installer/win32/KQInstall.exe)
# Read by scripts that take the programs out of a sub-build.
set(KQ_ENGINE_BUILD_PATH ${KQ_ENGINE_BUILD_PATH} CACHE INTERNAL "")
set(KQ_STUB_BUILD_PATH ${KQ_STUB_BUILD_PATH} CACHE INTERNAL "")

# The data folder as seen from the program folder, for kqpack.
file(RELATIVE_PATH KQ_DATA_DIR_FROM_BIN /prefix/${CMAKE_INSTALL_BINDIR}
     /prefix/${KQ_INSTALL_DATA_DIR})
