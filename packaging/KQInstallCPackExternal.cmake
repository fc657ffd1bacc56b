# Run by `cpack -G External` (kq_cpack_setup() names it): packs the staged
# install tree into <CPACK_PACKAGE_FILE_NAME>.exe with kqpack sfx. A project
# with components has each staged in a folder of its own; the setup file gets
# them merged. The tree below CPACK_PACKAGING_INSTALL_PREFIX is what installs.
# The package's name, version and vendor become the launcher's version
# details; CPACK_KQINSTALL_OPTIONS are further kqpack sfx options. Without a
# product file of the project's, one is written from the package's fields, as
# CPack's NSIS generator reads them (see kq_cpack_setup()).
foreach(required CPACK_KQINSTALL_KQPACK CPACK_TEMPORARY_DIRECTORY CPACK_TOPLEVEL_DIRECTORY)
  if(NOT ${required})
    message(FATAL_ERROR "KQInstall CPack script: ${required} is not set (use kq_cpack_setup())")
  endif()
endforeach()

set(prefix "${CPACK_PACKAGING_INSTALL_PREFIX}")
set(payload ${CPACK_TEMPORARY_DIRECTORY}${prefix})
if(CPACK_COMPONENTS_ALL AND NOT CPACK_MONOLITHIC_INSTALL)
  set(payload ${CPACK_TOPLEVEL_DIRECTORY}/kqinstall-payload)
  file(REMOVE_RECURSE ${payload})
  file(MAKE_DIRECTORY ${payload})
  foreach(component ${CPACK_COMPONENTS_ALL})
    set(staged ${CPACK_TEMPORARY_DIRECTORY}/${component}${prefix})
    if(IS_DIRECTORY ${staged})
      file(COPY ${staged}/ DESTINATION ${payload})
    endif()
  endforeach()
endif()

if(NOT CPACK_KQINSTALL_PRODUCT)
  include(${CMAKE_CURRENT_LIST_DIR}/KQInstallCPackProduct.cmake)
  kq_write_product_file(${CPACK_TOPLEVEL_DIRECTORY}/kqinstall-product CPACK_KQINSTALL_PRODUCT)
endif()

set(options "")
foreach(pair "PRODUCT;--product" "ICON;--icon" "STUB;--stub" "ENGINE;--engine" "METHOD;-m")
  list(GET pair 0 key)
  list(GET pair 1 option)
  if(CPACK_KQINSTALL_${key})
    list(APPEND options ${option} ${CPACK_KQINSTALL_${key}})
  endif()
endforeach()

# The launcher's version details, from the package's fields unless the
# project's own options give them.
macro(kq_detail option value)
  if(NOT "${value}" STREQUAL "" AND NOT "${option}" IN_LIST CPACK_KQINSTALL_OPTIONS)
    list(APPEND options ${option} ${value})
  endif()
endmacro()
kq_detail(--product-name "${CPACK_PACKAGE_NAME}")
if(CPACK_PACKAGE_VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
  kq_detail(--product-version "${CPACK_PACKAGE_VERSION}")
endif()
kq_detail(--publisher "${CPACK_PACKAGE_VENDOR}")
list(APPEND options ${CPACK_KQINSTALL_OPTIONS})

set(setup ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.exe)
execute_process(
  COMMAND ${CPACK_KQINSTALL_KQPACK} sfx --payload ${payload} -o ${setup} ${options} -q
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "kqpack sfx could not make ${setup}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${setup})
