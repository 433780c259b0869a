# quillory_program(NAME SOURCES files... LIBS targets...)
# An executable from SOURCES linked to LIBS.
#
# In the test build (BUILD_SHARED_LIBS) every module is a shared library, and
# a sanitized process spends about a second of CPU at each start relocating
# them: the sanitizers keep a record with pointers in it for every check and
# every global, millions in all. The tests start the programs a few hundred
# times, so there a program carries the object files of the modules it uses,
# the very ones the shared libraries are made of, and is not
# position-independent: the linker fills in every such pointer, and a start
# has nothing of ours left to relocate. It still links LIBS, for the system
# libraries they bring; the module libraries, of which it then uses nothing,
# are left out of what it loads (--as-needed).
function(quillory_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wpedantic)
  if(BUILD_SHARED_LIBS)
    target_link_options(${name} PRIVATE -no-pie LINKER:--as-needed)
    # What the libraries link is only complete once every folder is read.
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL quillory_link_objects [[${name}]] ${P_LIBS})")
  endif()
endfunction()

# Adds to TARGET the objects of LIBS and of every library of ours they reach.
function(quillory_link_objects target)
  set(queue ${ARGN})
  set(seen "")
  while(queue)
    list(POP_FRONT queue item)
    if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
      set(item "${CMAKE_MATCH_1}")
    endif()
    # Names that are no target here are system libraries, flags or the
    # markers of the folder a link was declared in.
    if(item IN_LIST seen OR NOT TARGET "${item}")
      continue()
    endif()
    list(APPEND seen "${item}")
    get_target_property(aliased "${item}" ALIASED_TARGET)
    get_target_property(imported "${item}" IMPORTED)
    get_target_property(type "${item}" TYPE)
    if(aliased)
      list(APPEND queue "${aliased}")
    elseif(NOT imported AND type MATCHES "^(SHARED|STATIC|INTERFACE)_LIBRARY$")
      set(properties INTERFACE_LINK_LIBRARIES)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        target_sources(${target} PRIVATE $<TARGET_OBJECTS:${item}>)
        list(APPEND properties LINK_LIBRARIES)
      endif()
      foreach(property IN LISTS properties)
        get_target_property(links "${item}" ${property})
        if(links)
          list(APPEND queue ${links})
        endif()
      endforeach()
    endif()
  endwhile()
endfunction()
