# Builds the Windows programs (setup.exe, the installer engine KQInstall.exe and the
# programs the end-to-end tests drive) from this same source tree with the
# MinGW-w64 i686 cross compiler, as part of the native build, into
# <build>/win32. Skipped when the cross compiler is missing, and in sanitizer
# builds, whose checks do not reach the Windows programs.
option(KQ_BUILD_WIN32 "Also build the Windows programs with the MinGW-w64 i686 cross compiler" ON)
find_program(KQ_MINGW_CXX i686-w64-mingw32-g++)

if(KQ_BUILD_WIN32 AND KQ_MINGW_CXX AND NOT KQ_SANITIZE)
  include(ExternalProject)
  set(KQ_WIN32_BINARY_DIR ${CMAKE_BINARY_DIR}/win32 CACHE INTERNAL "")
  ExternalProject_Add(kq_win32
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${KQ_WIN32_BINARY_DIR}
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake
               -DCMAKE_BUILD_TYPE=MinSizeRel
               -DKQ_WERROR=${KQ_WERROR}
               -DKQ_BUILD_TESTS=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j1
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
else()
  unset(KQ_WIN32_BINARY_DIR CACHE)
endif()
