# Builds the Windows programs (setup.exe, the installer engine KQInstall.exe and the
# programs the end-to-end tests drive) from this same source tree with the
# MinGW-w64 i686 cross compiler, as part of the native build, into
# <build>/win32. Skipped when the cross compiler is missing, and in sanitizer
# builds, whose checks do not reach the Windows programs.
#
# The 32-bit build is the one shipped. Where this host cannot run 32-bit
# programs, Wine's 32-bit loader cannot either; the same programs are then also
# built for x86-64 Windows into <build>/win64, and the Wine tests run those
# under 64-bit Wine. KQ_WINE_ARCH overrides what the configure step finds out.
option(KQ_BUILD_WIN32 "Also build the Windows programs with the MinGW-w64 i686 cross compiler" ON)
set(KQ_WINE_ARCH auto CACHE STRING
    "Windows build the Wine tests run: auto (find out), win32, or win64 (x86-64 build, 64-bit Wine)")
set_property(CACHE KQ_WINE_ARCH PROPERTY STRINGS auto win32 win64)
set(KQ_WINE_TIMEOUT_SCALE 1 CACHE STRING
    "Multiplies the time limits of the launcher's Wine tests, for a slow Wine (under emulation)")
find_program(KQ_MINGW_CXX i686-w64-mingw32-g++)

include(ExternalProject)

# One cross build of this source tree: <target> <toolchain file> <binary dir>.
function(kq_add_windows_build target toolchain binaryDir)
  ExternalProject_Add(${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${binaryDir}
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${toolchain}
               -DCMAKE_BUILD_TYPE=MinSizeRel
               -DKQ_WERROR=${KQ_WERROR}
               -DKQ_BUILD_TESTS=OFF
               -DKQ_XZ_EMBEDDED_DIR=${KQ_XZ_EMBEDDED_DIR}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j1
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
endfunction()

# Sets KQ_WINE_RUN (win32, win64 or none), KQ_WINE_LOADER, KQ_WINE_PROGRAMS_DIR
# (the build the Wine tests run) and KQ_WINE_UNAVAILABLE (why none), and says
# in one line which path it took.
function(kq_choose_wine_build)
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/wine-arch.sh ${KQ_WINE_ARCH}
                  OUTPUT_VARIABLE found RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "KQ_WINE_ARCH must be auto, win32 or win64, not \"${KQ_WINE_ARCH}\"")
  endif()
  string(REPLACE "\n" ";" found "${found}")
  list(GET found 0 run)
  list(GET found 1 loader)
  if(KQ_WINE_ARCH STREQUAL "auto")
    set(why_win32 "32-bit programs run here")
    set(why_win64 "this host cannot run 32-bit programs")
  else()
    set(why_win32 "KQ_WINE_ARCH=${KQ_WINE_ARCH}")
    set(why_win64 "KQ_WINE_ARCH=${KQ_WINE_ARCH}")
  endif()
  set(unavailable "")
  if(run STREQUAL "win64")
    find_program(KQ_MINGW64_CXX x86_64-w64-mingw32-g++)
    if(NOT KQ_MINGW64_CXX)
      set(run none)
      set(unavailable "${why_win64} and x86_64-w64-mingw32-g++ is missing "
                      "(scripts/install-deps.sh installs it)")
    elseif(NOT loader)
      set(run none)
      set(unavailable "${why_win64} and 64-bit Wine is missing")
    endif()
  elseif(run STREQUAL "win32" AND NOT loader)
    set(run none)
    set(unavailable "KQ_WINE_ARCH=win32 but Wine's 32-bit loader is missing")
  elseif(run STREQUAL "none")
    set(unavailable "no Wine runs on this host (neither Wine's 32-bit nor its 64-bit loader "
                    "answers --version)")
  endif()
  string(JOIN "" unavailable ${unavailable})

  if(run STREQUAL "win32")
    set(dir ${CMAKE_BINARY_DIR}/win32)
    message(STATUS "Wine: ${why_win32}; the Wine tests run the 32-bit build (${dir}) "
                   "with ${loader}")
  elseif(run STREQUAL "win64")
    set(dir ${CMAKE_BINARY_DIR}/win64)
    message(STATUS "Wine: ${why_win64}; the Wine tests run the x86-64 build of the same programs "
                   "(${dir}) with ${loader}")
  else()
    set(dir "")
    message(STATUS "Wine: ${unavailable}; the Wine tests report themselves skipped")
  endif()
  set(KQ_WINE_RUN ${run} CACHE INTERNAL "")
  set(KQ_WINE_LOADER "${loader}" CACHE INTERNAL "")
  set(KQ_WINE_PROGRAMS_DIR "${dir}" CACHE INTERNAL "")
  set(KQ_WINE_UNAVAILABLE "${unavailable}" CACHE INTERNAL "")
endfunction()

if(KQ_BUILD_WIN32 AND KQ_MINGW_CXX AND NOT KQ_SANITIZE)
  set(KQ_WIN32_BINARY_DIR ${CMAKE_BINARY_DIR}/win32 CACHE INTERNAL "")
  kq_add_windows_build(kq_win32 mingw-i686.cmake ${KQ_WIN32_BINARY_DIR})
  kq_choose_wine_build()
  if(KQ_WINE_RUN STREQUAL "win64")
    kq_add_windows_build(kq_win64 mingw-x86_64.cmake ${KQ_WINE_PROGRAMS_DIR})
  endif()
else()
  unset(KQ_WIN32_BINARY_DIR CACHE)
  unset(KQ_WINE_RUN CACHE)
endif()
