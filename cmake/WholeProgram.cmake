# The sources of a static library and of every static library it links,
# followed through their links, for a Windows program that is compiled from
# them and optimised across all of them: GCC 12 cannot link plain objects
# together with cross-file optimised ones that share inline code, so the
# libraries stay as they are for the other programs.
#   kq_whole_program_sources(<sources var> <interfaces var> <library>...)
# <interfaces var> receives the interface libraries met on the way, whose
# usage requirements the program still needs.
function(kq_whole_program_sources sourcesVar interfacesVar)
  set(sources)
  set(interfaces)
  set(pending ${ARGN})
  set(seen)
  while(pending)
    list(POP_FRONT pending library)
    if(NOT TARGET ${library} OR library IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${library})
    get_target_property(type ${library} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      get_target_property(dir ${library} SOURCE_DIR)
      get_target_property(files ${library} SOURCES)
      foreach(file ${files})
        cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${dir})
        list(APPEND sources ${file})
      endforeach()
      get_target_property(links ${library} LINK_LIBRARIES)
      if(links)
        list(APPEND pending ${links})
      endif()
    else()
      list(APPEND interfaces ${library})
    endif()
  endwhile()
  set(${sourcesVar} ${sources} PARENT_SCOPE)
  set(${interfacesVar} ${interfaces} PARENT_SCOPE)
endfunction()
