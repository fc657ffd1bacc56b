# XZ Embedded's LZMA2 decoder, taken at configure time from Debian's
# linux-source package (lib/xz/ and include/linux/xz.h of its kernel tarball),
# extracted into the build tree; nothing of it is kept in the repository.
# Sets KQ_XZ_EMBEDDED_DIR to the folder holding the files. A cross build is
# handed the native build's folder, so the tarball is unpacked only once.
set(KQ_XZ_EMBEDDED_DIR "" CACHE PATH "Folder with XZ Embedded's files (filled at configure time)")

set(kq_xz_files xz_dec_lzma2.c xz_lzma2.h xz_private.h xz.h)
set(kq_xz_have ON)
foreach(f ${kq_xz_files})
  if(NOT KQ_XZ_EMBEDDED_DIR OR NOT EXISTS "${KQ_XZ_EMBEDDED_DIR}/${f}")
    set(kq_xz_have OFF)
  endif()
endforeach()

if(NOT kq_xz_have)
  file(GLOB kq_linux_tars /usr/src/linux-source-*.tar.xz)
  list(SORT kq_linux_tars COMPARE NATURAL ORDER DESCENDING)
  list(LENGTH kq_linux_tars kq_tar_count)
  if(kq_tar_count EQUAL 0)
    message(FATAL_ERROR "XZ Embedded (the LZMA2 decoder) comes from Debian's linux-source "
                        "package, which is missing: apt-get install linux-source "
                        "(scripts/install-deps.sh installs it)")
  endif()
  list(GET kq_linux_tars 0 kq_tar)
  get_filename_component(kq_top "${kq_tar}" NAME)
  string(REGEX REPLACE "\\.tar\\.xz$" "" kq_top "${kq_top}")
  set(dir "${CMAKE_BINARY_DIR}/xz-embedded")
  set(unpack "${dir}/unpack")
  file(REMOVE_RECURSE "${unpack}")
  file(MAKE_DIRECTORY "${unpack}")
  execute_process(COMMAND tar -xJf "${kq_tar}" -C "${unpack}" "${kq_top}/lib/xz/xz_dec_lzma2.c"
                          "${kq_top}/lib/xz/xz_lzma2.h" "${kq_top}/lib/xz/xz_private.h"
                          "${kq_top}/include/linux/xz.h"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not take XZ Embedded's files out of ${kq_tar}")
  endif()
  file(COPY "${unpack}/${kq_top}/lib/xz/" "${unpack}/${kq_top}/include/linux/xz.h"
       DESTINATION "${dir}")
  file(REMOVE_RECURSE "${unpack}")
  set(KQ_XZ_EMBEDDED_DIR "${dir}" CACHE PATH "Folder with XZ Embedded's files" FORCE)
  message(STATUS "XZ Embedded: taken from ${kq_tar}")
endif()
