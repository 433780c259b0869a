# One folder, one module. A folder's CMakeLists.txt says
#   quillory_module(NAME [DEPS modules...] [LIBS targets...] [TEST_DEPS modules...]
#                   [PROGRAM executable entry.cpp])
# where NAME is the folder's path below core/ (or desktop_ and its path below
# desktop/) with "/" written "_", DEPS the modules its own sources include
# directly (PUBLIC linking carries the rest) and LIBS the system libraries
# they use. The module is the library quillory_NAME built from the folder's
# *.cpp (static, or shared where BUILD_SHARED_LIBS is on, as in the test
# build); its *_test.cpp files become the test program NAME_tests, which may
# also use the TEST_DEPS modules (fixtures of other modules).
# PROGRAM builds an executable, placed at the top of the build folder, from the
# entry file (kept out of the library, so its main() never reaches the test
# program) linked to the module.
set_property(GLOBAL PROPERTY QUILLORY_MODULE_LIBS "")

function(quillory_module name)
  cmake_parse_arguments(M "" "" "DEPS;LIBS;TEST_DEPS;PROGRAM" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(srcs ${all})
  set(tests ${all})
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  if(M_PROGRAM)
    list(GET M_PROGRAM 0 program_name)
    list(GET M_PROGRAM 1 program_entry)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${program_entry})
  endif()
  list(TRANSFORM M_DEPS PREPEND quillory_)
  list(TRANSFORM M_TEST_DEPS PREPEND quillory_)
  if(srcs)
    add_library(quillory_${name} ${srcs})
    target_include_directories(quillory_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(quillory_${name} PUBLIC ${M_DEPS} ${M_LIBS} Threads::Threads)
    target_compile_options(quillory_${name} PRIVATE -Wall -Wextra -Wpedantic)
  else()
    add_library(quillory_${name} INTERFACE)
    target_include_directories(quillory_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(quillory_${name} INTERFACE ${M_DEPS} ${M_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY QUILLORY_MODULE_LIBS quillory_${name})
  if(M_PROGRAM)
    add_executable(${program_name} ${CMAKE_CURRENT_SOURCE_DIR}/${program_entry})
    target_link_libraries(${program_name} PRIVATE quillory_${name})
    target_compile_options(${program_name} PRIVATE -Wall -Wextra -Wpedantic)
    set_target_properties(${program_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  endif()
  if(tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE quillory_${name} ${M_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_options(${name}_tests PRIVATE -Wall -Wextra -Wpedantic)
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
  endif()
endfunction()

# Adds every module folder under the given top folders.
function(quillory_add_module_folders)
  foreach(top IN LISTS ARGN)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${top}/CMakeLists.txt)
    list(SORT lists)
    foreach(l IN LISTS lists)
      get_filename_component(dir ${l} DIRECTORY)
      add_subdirectory(${dir})
    endforeach()
  endforeach()
endfunction()
