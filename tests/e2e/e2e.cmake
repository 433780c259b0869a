# The test host and the browser tests that drive the page through it.
add_subdirectory(${CMAKE_SOURCE_DIR}/tests/e2e/host)
quillory_program(quillory-testhost
  SOURCES ${CMAKE_SOURCE_DIR}/tests/e2e/testhost_main.cpp ${CMAKE_SOURCE_DIR}/tests/e2e/testhost_commands.cpp
          ${CMAKE_SOURCE_DIR}/tests/e2e/testhost_drive_key.cpp ${CMAKE_SOURCE_DIR}/tests/e2e/testhost_hello.cpp
  LIBS quillory_tests_e2e_host quillory_desktop_backend quillory_desktop_hello quillory_desktop_native_hello
       quillory_desktop_login_item quillory_desktop_pop quillory_desktop_platform_headless quillory_desktop_rich_pdf
       quillory_desktop_themes quillory_page_assets quillory_desktop_drives_testing)

# The drives the test host's --drives option points at: in memory, on loopback.
add_executable(quillory-fake-drives ${CMAKE_SOURCE_DIR}/tests/e2e/fake_drives_main.cpp)
target_link_libraries(quillory-fake-drives PRIVATE quillory_desktop_drives_testing quillory_json_value)
target_compile_options(quillory-fake-drives PRIVATE -Wall -Wextra -Wpedantic)
add_dependencies(quillory-testhost quillory-fake-drives)

# The browser run needs playwright-core (tests/e2e/node_modules, from npm ci in
# scripts/install-deps) and Debian's chromium headless shell. One test per
# file, so they run beside each other and beside the rest. Where CTest runs
# four or more tests at once, each takes two of its slots: the browser, the
# sanitized host and node keep nearly two cores busy between them (chromium's
# renderer most), and counted as one slot they crowded eight cores with more
# work than they could take. With fewer slots one is theirs: taking both of
# two, each ran alone and left the cores idle while it waited on its page
# (the test run took a fifth longer on two cores).
set(QUILLORY_TEST_JOBS 0 CACHE STRING "Tests CTest runs at once (make test passes its JOBS); 0: the host's core count")
if(QUILLORY_TEST_JOBS GREATER 0)
  set(test_slots ${QUILLORY_TEST_JOBS})
else()
  cmake_host_system_information(RESULT test_slots QUERY NUMBER_OF_LOGICAL_CORES)
endif()
if(test_slots GREATER_EQUAL 4)
  set(browser_test_slots 2)
else()
  set(browser_test_slots 1)
endif()
file(GLOB QUILLORY_BROWSER_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.test.mjs)
# The themes' pictures are split into shares below.
list(FILTER QUILLORY_BROWSER_TESTS EXCLUDE REGEX "/themes_looks\\.test\\.mjs$")
set(QUILLORY_BROWSER_TEST_NAMES)
foreach(browser_test IN LISTS QUILLORY_BROWSER_TESTS)
  get_filename_component(stem ${browser_test} NAME_WE)
  add_test(NAME e2e_${stem}
    COMMAND ${NODE_PROGRAM} ${CMAKE_SOURCE_DIR}/tests/e2e/run.mjs $<TARGET_FILE:quillory-testhost> ${browser_test})
  list(APPEND QUILLORY_BROWSER_TEST_NAMES e2e_${stem})
endforeach()
# Every theme's pictures in one run would be the last test still going, so
# they are shot in shares side by side: each takes every Nth built-in theme
# from the Kth (QUILLORY_LOOKS_SHARD=K/N) and pays for its own window.
set(QUILLORY_LOOKS_SHARDS 6)
math(EXPR last_shard "${QUILLORY_LOOKS_SHARDS} - 1")
foreach(shard RANGE ${last_shard})
  add_test(NAME e2e_themes_looks_${shard}
    COMMAND ${NODE_PROGRAM} ${CMAKE_SOURCE_DIR}/tests/e2e/run.mjs $<TARGET_FILE:quillory-testhost> ${CMAKE_SOURCE_DIR}/tests/e2e/themes_looks.test.mjs)
  list(APPEND QUILLORY_BROWSER_TEST_NAMES e2e_themes_looks_${shard})
endforeach()
set_tests_properties(${QUILLORY_BROWSER_TEST_NAMES} PROPERTIES TIMEOUT 900 COST 1000 PROCESSORS ${browser_test_slots} LABELS browser
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;QUILLORY_E2E_OUT=${CMAKE_BINARY_DIR}/e2e-screenshots")
# The shares are the longest browser tests by far: they start first, so that
# the shorter tests fill the slots around them instead of one share still
# running alone at the end.
foreach(shard RANGE ${last_shard})
  set_property(TEST e2e_themes_looks_${shard} APPEND PROPERTY ENVIRONMENT "QUILLORY_LOOKS_SHARD=${shard}/${QUILLORY_LOOKS_SHARDS}")
  set_tests_properties(e2e_themes_looks_${shard} PROPERTIES COST 1500)
endforeach()

# A loopback HTTPS theme shelf over a folder, for the shelf's browser tests.
add_executable(quillory-test-shelf ${CMAKE_SOURCE_DIR}/tests/e2e/test_shelf_main.cpp)
target_link_libraries(quillory-test-shelf PRIVATE quillory_desktop_themes_testing)
target_compile_options(quillory-test-shelf PRIVATE -Wall -Wextra -Wpedantic)
set_property(TEST ${QUILLORY_BROWSER_TEST_NAMES} APPEND PROPERTY ENVIRONMENT "QUILLORY_TEST_SHELF=$<TARGET_FILE:quillory-test-shelf>")

# The bridge quillory-mcp with the official MCP SDK as its client, over
# standard input and output, against the test host's Claude socket.
add_test(NAME mcp_bridge
  COMMAND ${NODE_PROGRAM} --test --test-concurrency=1 --test-reporter=spec ${CMAKE_SOURCE_DIR}/tests/e2e/mcp/bridge.test.mjs)
set_tests_properties(mcp_bridge PROPERTIES TIMEOUT 300
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;QUILLORY_TESTHOST=$<TARGET_FILE:quillory-testhost>;QUILLORY_MCP=$<TARGET_FILE:quillory-mcp>;QUILLORY_E2E_OUT=${CMAKE_BINARY_DIR}/e2e-screenshots;QUILLORY_MCP_SHORT_TIMEOUTS=$<IF:$<CONFIG:Debug>,1,0>")
