# One folder, one module. A folder's CMakeLists.txt says
#   quillory_module(NAME [DEPS modules...] [LIBS targets...] [TEST_DEPS modules...]
#                   [PROGRAM executable entry.cpp] [ALONE files.cpp...])
# where NAME is the folder's path below core/ (or desktop_ and its path below
# desktop/) with "/" written "_", DEPS the modules its own sources include
# directly (PUBLIC linking carries the rest) and LIBS the system libraries
# they use. The module is the library quillory_NAME built from the folder's
# *.cpp (static, or shared where BUILD_SHARED_LIBS is on, as in the test
# build); its *_test.cpp files become the test program NAME_tests, which may
# also use the TEST_DEPS modules (fixtures of other modules).
# PROGRAM builds an executable, placed at the top of the build folder, from the
# entry file (kept out of the library, so its main() never reaches the test
# program) linked to the module. ALONE names library files that compile on
# their own rather than several to a unit: a file whose file-scope
# `using namespace` or macro must not reach its neighbours.
set_property(GLOBAL PROPERTY QUILLORY_MODULE_LIBS "")
option(QUILLORY_UNITY_TESTS "Compile each test program's files several to a unit" ON)
set(QUILLORY_UNITY_TEST_BATCH 6 CACHE STRING "Test files per unit when QUILLORY_UNITY_TESTS is on")
option(QUILLORY_UNITY_LIBS "Compile each module's files several to a unit" ON)
set(QUILLORY_UNITY_LIB_BATCH 8 CACHE STRING "Module files per unit when QUILLORY_UNITY_LIBS is on")

function(quillory_module name)
  cmake_parse_arguments(M "" "" "DEPS;LIBS;TEST_DEPS;PROGRAM;ALONE" ${ARGN})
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
    # A module's files compile several to a unit: most of a file's compile
    # time is the headers it shares with its neighbours. Their file-local
    # names are kept apart by scripts/check-unit-locals. GCC takes the files
    # of a unit for headers, and warns of a class there that holds a
    # file-local type, which in a source file is how such a class is written.
    set_target_properties(quillory_${name} PROPERTIES
      UNITY_BUILD ${QUILLORY_UNITY_LIBS} UNITY_BUILD_BATCH_SIZE ${QUILLORY_UNITY_LIB_BATCH})
    if(QUILLORY_UNITY_LIBS)
      target_compile_options(quillory_${name} PRIVATE -Wno-subobject-linkage)
    endif()
    list(TRANSFORM M_ALONE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    if(M_ALONE)
      set_source_files_properties(${M_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  else()
    add_library(quillory_${name} INTERFACE)
    target_include_directories(quillory_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(quillory_${name} INTERFACE ${M_DEPS} ${M_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY QUILLORY_MODULE_LIBS quillory_${name})
  if(M_PROGRAM)
    quillory_program(${program_name} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${program_entry} LIBS quillory_${name})
    set_target_properties(${program_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  endif()
  if(tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE quillory_${name} ${M_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_options(${name}_tests PRIVATE -Wall -Wextra -Wpedantic)
    # Test files compile several to a unit: most of a test file's compile time
    # is the headers it shares with its neighbours. What one file declares at
    # namespace scope is then seen by the next, which scripts/check-unit-locals
    # guards against.
    set_target_properties(${name}_tests PROPERTIES
      UNITY_BUILD ${QUILLORY_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE ${QUILLORY_UNITY_TEST_BATCH})
    if(QUILLORY_UNITY_TESTS)
      target_compile_options(${name}_tests PRIVATE -Wno-subobject-linkage)  # as for the libraries
    endif()
    quillory_add_test_shards(${name}_tests ${tests})
  endif()
endfunction()

# Test programs run as a few processes each rather than one per case: a
# sanitized process spends one to several seconds of CPU loading and
# relocating its libraries before the first case. Each shard is one CTest test, PROGRAM.KofN, run through
# scripts/run-test-shard with gtest's sharding; the script names the failing
# case, the one a crash or timeout stopped, and runs on past a crash.
# A shard is about 20 cases (counted from the test macros); programs whose
# cases are slow get more shards, so that a shard takes not much longer than
# the slowest case in it.
set(QUILLORY_TEST_SHARDS
  desktop_commands_tests=8 sync_cycle_tests=12 desktop_commands_windows_tests=6 vault_tests=6
  backup_tests=4 import_plan_tests=4 desktop_sync_worker_tests=4 settings_tests=4
  store_tests=8 desktop_commands_vault_tests=3 desktop_commands_import_tests=3
  desktop_commands_themes_tests=3 export_rich_tests=5 body_tests=5)
# Seconds a shard may run (the script stops it a little earlier, to report):
# CTest's default for one test, as each case had when it ran alone; a loaded
# machine runs the slowest cases for minutes.
set(QUILLORY_TEST_SHARD_SECONDS 1500)

function(quillory_add_test_shards program)
  set(cases 0)
  foreach(file IN LISTS ARGN)
    file(READ ${file} text)
    string(REGEX MATCHALL "\n[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(" found "${text}")
    list(LENGTH found n)
    math(EXPR cases "${cases} + ${n}")
  endforeach()
  math(EXPR shards "(${cases} + 19) / 20")
  foreach(entry IN LISTS QUILLORY_TEST_SHARDS)
    if(entry MATCHES "^${program}=([0-9]+)$")
      set(shards ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(shards LESS 1)
    set(shards 1)
  endif()
  math(EXPR inner "${QUILLORY_TEST_SHARD_SECONDS} - 30")
  foreach(i RANGE 1 ${shards})
    math(EXPR index "${i} - 1")
    add_test(NAME ${program}.${i}of${shards}
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-test-shard $<TARGET_FILE:${program}> ${index} ${shards} ${inner})
    set_tests_properties(${program}.${i}of${shards} PROPERTIES
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1"
      TIMEOUT ${QUILLORY_TEST_SHARD_SECONDS} LABELS gtest)
  endforeach()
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
