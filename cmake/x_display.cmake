# The checks that drive a real window through an X server of their own hold
# the lock "x_display", one at a time: their XTest steps and pauses miss when
# the machine is at its busiest, which is while the browser tests run (each a
# browser and a sanitized host). So they wait for those, then go before the
# C++ tests still waiting (which would otherwise all start first, leaving
# the chain to run alone at the end).
function(quillory_x_display_checks_follow_browser_tests)
  get_directory_property(here TESTS)
  foreach(t IN LISTS here)
    get_test_property(${t} RESOURCE_LOCK lock)
    if(lock STREQUAL "x_display")
      set_tests_properties(${t} PROPERTIES DEPENDS "${QUILLORY_BROWSER_TEST_NAMES}" COST 500)
    endif()
  endforeach()
endfunction()
