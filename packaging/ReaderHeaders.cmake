# The reader's public headers: every header of runtime/ and archive/, the
# decoders of codecs/, and whatever those include of ours, found by following
# their #include lines, so that the installed headers compile on their own and
# no encoder or tool header goes along.
function(kq_reader_headers out)
  file(GLOB roots CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
       ${PROJECT_SOURCE_DIR}/runtime/*.h ${PROJECT_SOURCE_DIR}/archive/*.h
       ${PROJECT_SOURCE_DIR}/codecs/*/*Decode.h)
  set(pending ${roots})
  set(found "")
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST found)
      continue()
    endif()
    list(APPEND found ${header})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${header} includes REGEX "^#include \"[^\"]+\"")
    list(TRANSFORM includes REPLACE "^#include \"([^\"]+)\".*" "\\1")
    foreach(included ${includes})
      if(NOT included MATCHES "^(runtime|codecs|archive)/")
        message(FATAL_ERROR "${header} includes ${included}, which the reader does not install")
      endif()
    endforeach()
    list(APPEND pending ${includes})
  endwhile()
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Installs them below `destination`, each in its folder as in the source tree.
function(kq_install_reader_headers destination)
  kq_reader_headers(headers)
  foreach(header ${headers})
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${destination}/${folder})
  endforeach()
endfunction()
