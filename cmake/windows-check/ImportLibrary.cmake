# Import libraries for the DLLs whose Windows builds Debian lacks (GLEW, cairo). The export list
# is what the library's header declares, so a link proves that everything else the modules use
# resolves for real and that they call nothing of those libraries beyond their headers.

# Writes `def` for `dll` from the declarations in `headers`. GLEW declares its function pointers
# and flags as data, one per line; cairo declares functions over one or more lines.
function(orvane_write_def dll def)
  set(exports "")
  foreach(header IN LISTS ARGN)
    file(STRINGS ${header} lines REGEX "^(W?GLEW_(FUN|VAR)_EXPORT|GLEWAPI) ")
    foreach(line IN LISTS lines)
      if(line MATCHES "^W?GLEW_(FUN|VAR)_EXPORT [A-Za-z0-9_]+ ([A-Za-z0-9_]+);")
        list(APPEND exports "${CMAKE_MATCH_2} DATA")
      elseif(line MATCHES "^GLEWAPI [^(]* ([A-Za-z0-9_]+) *\\(")
        list(APPEND exports "${CMAKE_MATCH_1}")
      elseif(line MATCHES "^GLEWAPI [A-Za-z0-9_ ]* ([A-Za-z0-9_]+);")
        list(APPEND exports "${CMAKE_MATCH_1} DATA")
      endif()
    endforeach()
    file(READ ${header} text)
    string(REGEX MATCHALL "cairo_public[^;(]*\\(" declarations "${text}")
    foreach(declaration IN LISTS declarations)
      if(declaration MATCHES "([A-Za-z0-9_]+)[ \t\r\n]*\\($")
        list(APPEND exports "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES exports)
  list(LENGTH exports count)
  if(count EQUAL 0)
    message(FATAL_ERROR "No exports of ${dll} found in ${ARGN}")
  endif()
  list(JOIN exports "\n  " body)
  file(WRITE ${def} "LIBRARY ${dll}\nEXPORTS\n  ${body}\n")
endfunction()

# Links `consumer` with an import library for `dll` holding the exports its headers declare.
function(orvane_link_import consumer dll)
  string(REGEX REPLACE "\\.dll$" "" name ${dll})
  string(REGEX REPLACE "^lib" "" base ${name})
  set(def ${CMAKE_BINARY_DIR}/imports/${base}.def)
  set(lib ${CMAKE_BINARY_DIR}/imports/lib${base}.a)
  if(NOT TARGET ${name}_import)
    orvane_write_def(${dll} ${def} ${ARGN})
    add_custom_command(OUTPUT ${lib}
      COMMAND ${CMAKE_DLLTOOL} -d ${def} -l ${lib} -D ${dll}
      DEPENDS ${def}
      COMMENT "Import library for ${dll}"
      VERBATIM)
    add_custom_target(${name}_import DEPENDS ${lib})
  endif()
  add_dependencies(${consumer} ${name}_import)
  target_link_libraries(${consumer} PRIVATE ${lib})
endfunction()
