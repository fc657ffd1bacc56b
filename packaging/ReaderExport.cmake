# The reader's targets are the ones the project builds and tests. In the build
# they name the source tree as their include folder and hand the project's
# warning and sanitizer options (kq_options) on to whatever links them; an
# installed package must do neither, so both become build-tree-only here.
function(kq_prepare_for_export)
  foreach(target ${ARGN})
    get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
    if(includes)
      list(TRANSFORM includes PREPEND "$<BUILD_INTERFACE:")
      list(TRANSFORM includes APPEND ">")
      set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${includes}")
    endif()
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(TRANSFORM links REPLACE "^kq_options$" "$<BUILD_INTERFACE:kq_options>")
      set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${links}")
    endif()
  endforeach()
endfunction()
