# The Debian package of the whole install tree: `cpack -G DEB` in the build
# folder writes kqinstall_<version>_<architecture>.deb, for
# `apt-get install ./kqinstall_*.deb`. Its dependencies (the C and C++
# runtime kqpack links) come from dpkg-shlibdeps.
set(KQ_PACKAGE_MAINTAINER "KQInstall maintainers <kqinstall@example.org>" CACHE STRING
    "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME kqinstall)
set(CPACK_PACKAGE_VENDOR KQInstall)
set(CPACK_PACKAGE_CONTACT ${KQ_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-extracting setup files for Windows, made on Linux")
set(CPACK_PACKAGE_DESCRIPTION [[
kqpack packs a program's files into one setup.exe for 32-bit Windows: a small
launcher, the installer engine and a compressed payload.
.
The package also holds the archive reader library with its headers, a CMake
package (find_package(KQInstall)) with functions that make setup files as
part of a build or through CPack, and a pkg-config file.]])
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cmake, g++-mingw-w64-i686, wine")
include(CPack)
