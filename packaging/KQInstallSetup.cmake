# Setup files from a CMake project: kq_add_setup() makes one as part of the
# build, kq_cpack_setup() has `cpack -G External` make one from the staged
# install tree. Both run KQInstall::kqpack, which takes the launcher image and
# the installer engine installed with it unless STUB or ENGINE names others.
if(CMAKE_VERSION VERSION_LESS 3.19)
  message(FATAL_ERROR "KQInstall's setup functions need CMake 3.19 or newer")
endif()

# The kqpack sfx options for the optional files the calling function was given
# (its arg_PRODUCT, arg_ICON, ... variables), as absolute paths.
function(_kq_sfx_file_options out)
  set(options "")
  foreach(pair "PRODUCT;--product" "ICON;--icon" "STUB;--stub" "ENGINE;--engine")
    list(GET pair 0 key)
    list(GET pair 1 option)
    if(DEFINED arg_${key})
      get_filename_component(file "${arg_${key}}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND options ${option} ${file})
    endif()
  endforeach()
  set(${out} ${options} PARENT_SCOPE)
endfunction()

# kq_add_setup(<target>
#              PAYLOAD <folder> | PAYLOAD INSTALL | PAYLOAD COMPONENTS <component>...
#              [PRODUCT <product.ini>] [ICON <file.ico>] [OUTPUT <setup.exe>]
#              [STUB <launcher image>] [ENGINE <installer engine>]
#              [METHOD NON|RLE|LZH|LH5] [OPTIONS <kqpack sfx option>...]
#              [DEPENDS <target>...])
#
# Adds <target>, built with the project, that packs the payload into a setup
# file: OUTPUT (relative to the current binary folder; default <target>.exe).
# PRODUCT is the product file the installer engine needs (only an ENGINE of
# the caller's may do without).
# The payload is a folder (relative to the current source folder), or what
# this project installs (INSTALL: everything; COMPONENTS: those components),
# staged at build time. An install payload is staged after every other target
# of the project is built; DEPENDS adds targets the folder payload needs. The
# target's KQ_SETUP_FILE property holds the setup file's path. OPTIONS go on
# to kqpack sfx as they are (for instance --product-name, --elevation).
function(kq_add_setup target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PRODUCT;ICON;OUTPUT;STUB;ENGINE;METHOD"
                        "PAYLOAD;DEPENDS;OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    list(JOIN arg_UNPARSED_ARGUMENTS " " words)
    message(FATAL_ERROR "kq_add_setup(${target}): unknown arguments: ${words}")
  endif()
  if(NOT arg_PAYLOAD)
    message(FATAL_ERROR "kq_add_setup(${target}): PAYLOAD <folder>, PAYLOAD INSTALL or "
                        "PAYLOAD COMPONENTS <component>... is required")
  endif()
  if(NOT DEFINED arg_PRODUCT AND NOT DEFINED arg_ENGINE)
    message(FATAL_ERROR "kq_add_setup(${target}): PRODUCT <product.ini> is required: the "
                        "installer engine reads the product's name, version and folder from it")
  endif()
  if(NOT arg_OUTPUT)
    set(arg_OUTPUT ${target}.exe)
  endif()
  get_filename_component(output "${arg_OUTPUT}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})

  set(stage_commands "")
  list(GET arg_PAYLOAD 0 payload_kind)
  if(payload_kind STREQUAL "INSTALL" OR payload_kind STREQUAL "COMPONENTS")
    set(payload ${CMAKE_CURRENT_BINARY_DIR}/${target}-payload)
    set(install ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${payload}
                "$<$<BOOL:$<CONFIG>>:--config$<SEMICOLON>$<CONFIG>>")
    list(APPEND stage_commands COMMAND ${CMAKE_COMMAND} -E rm -rf ${payload})
    if(payload_kind STREQUAL "INSTALL")
      list(LENGTH arg_PAYLOAD count)
      if(NOT count EQUAL 1)
        message(FATAL_ERROR "kq_add_setup(${target}): PAYLOAD INSTALL takes no further names")
      endif()
      list(APPEND stage_commands COMMAND ${install})
    else()
      list(SUBLIST arg_PAYLOAD 1 -1 components)
      if(NOT components)
        message(FATAL_ERROR "kq_add_setup(${target}): PAYLOAD COMPONENTS names no component")
      endif()
      foreach(component ${components})
        list(APPEND stage_commands COMMAND ${install} --component ${component})
      endforeach()
    endif()
    # A deferred call's arguments are read when it runs; EVAL fixes the name now.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
                              CALL _kq_depend_on_project_targets [[${target}]])")
  else()
    list(LENGTH arg_PAYLOAD count)
    if(NOT count EQUAL 1)
      list(JOIN arg_PAYLOAD " " words)
      message(FATAL_ERROR "kq_add_setup(${target}): PAYLOAD takes one folder, not ${words}")
    endif()
    get_filename_component(payload "${arg_PAYLOAD}" ABSOLUTE
                           BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()

  _kq_sfx_file_options(file_options)
  if(arg_METHOD)
    list(APPEND file_options -m ${arg_METHOD})
  endif()
  list(APPEND file_options ${arg_OPTIONS})
  get_filename_component(output_name ${output} NAME)
  add_custom_target(${target} ALL
    ${stage_commands}
    COMMAND KQInstall::kqpack sfx --payload ${payload} -o ${output} ${file_options} -q
    BYPRODUCTS ${output}
    COMMENT "Packing setup file ${output_name}"
    VERBATIM COMMAND_EXPAND_LISTS)
  if(arg_DEPENDS)
    add_dependencies(${target} ${arg_DEPENDS})
  endif()
  set_target_properties(${target} PROPERTIES KQ_SETUP_FILE ${output})
endfunction()

# Makes `target` wait for every target of the project that builds something,
# so that the install it stages finds what it installs. Runs at the end of the
# top-level folder, when every target is known.
function(_kq_depend_on_project_targets target)
  set(folders ${CMAKE_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    foreach(other ${targets})
      get_target_property(type ${other} TYPE)
      get_target_property(excluded ${other} EXCLUDE_FROM_ALL)
      if(NOT type MATCHES "^(UTILITY|INTERFACE_LIBRARY)$" AND NOT excluded)
        add_dependencies(${target} ${other})
      endif()
    endforeach()
  endwhile()
endfunction()

# kq_cpack_setup([PRODUCT <product.ini>] [ICON <file.ico>]
#                [STUB <launcher image>] [ENGINE <installer engine>] [METHOD ...]
#                [OPTIONS <kqpack sfx option>...])
#
# Call before include(CPack): `cpack -G External` then stages the project's
# install tree (with components: those in CPACK_COMPONENTS_ALL, merged) and
# packs it into <CPACK_PACKAGE_FILE_NAME>.exe. Without PRODUCT, the product
# file is written from the package's fields as CPack's NSIS generator reads
# them: CPACK_PACKAGE_NAME, _VERSION, _VENDOR, _HOMEPAGE_URL,
# _INSTALL_DIRECTORY (the folder below the Programs folder), _EXECUTABLES (the
# shortcuts, to programs in CPACK_KQINSTALL_EXECUTABLES_DIRECTORY, default
# bin) and CPACK_RESOURCE_FILE_LICENSE; CPACK_KQINSTALL_SCOPE=machine installs
# for all users into Program Files. The name, the version (when it is one to
# four numbers) and the vendor also become the launcher's version details,
# unless OPTIONS give them. Makes External the default generator when the
# project names none.
# `cpack -D CPACK_KQINSTALL_STUB=...` (or _ENGINE, _ICON, _PRODUCT) overrides
# a file for one run.
function(kq_cpack_setup)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PRODUCT;ICON;STUB;ENGINE;METHOD" "OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    list(JOIN arg_UNPARSED_ARGUMENTS " " words)
    message(FATAL_ERROR "kq_cpack_setup: unknown arguments: ${words}")
  endif()
  foreach(key PRODUCT ICON STUB ENGINE)
    if(DEFINED arg_${key})
      get_filename_component(file "${arg_${key}}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      set(CPACK_KQINSTALL_${key} ${file} PARENT_SCOPE)
    endif()
  endforeach()
  if(arg_METHOD)
    set(CPACK_KQINSTALL_METHOD ${arg_METHOD} PARENT_SCOPE)
  endif()
  if(arg_OPTIONS)
    set(CPACK_KQINSTALL_OPTIONS ${arg_OPTIONS} PARENT_SCOPE)
  endif()
  if(NOT KQInstall_KQPACK_EXECUTABLE)
    message(FATAL_ERROR "kq_cpack_setup: call it where find_package(KQInstall) is seen")
  endif()
  set(CPACK_KQINSTALL_KQPACK ${KQInstall_KQPACK_EXECUTABLE} PARENT_SCOPE)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/KQInstallCPackExternal.cmake
      PARENT_SCOPE)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON PARENT_SCOPE)
  if(NOT DEFINED CPACK_GENERATOR)
    set(CPACK_GENERATOR External PARENT_SCOPE)
  endif()
endfunction()
