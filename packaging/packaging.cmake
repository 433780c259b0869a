# The installed layout and its Debian package. The program, the Claude bridge
# and the Claude Desktop bundle sit together in lib/quillory/ (so "beside the
# executable" holds for the path the program resolves), bin/quillory links
# there, and the menu entry, icons and AppStream metainfo go to share/.
#   cmake --install build/release --prefix /usr         (or DESTDIR=...)
#   cpack --config build/release/CPackConfig.cmake       (make package)
set(QUILLORY_APP_ID com.tallowmere.quillory)
set(QUILLORY_ICON_SVG ${CMAKE_CURRENT_LIST_DIR}/icons/${QUILLORY_APP_ID}.svg)
set(QUILLORY_ICON_PNG ${CMAKE_CURRENT_LIST_DIR}/icons/quillory-512.png)

# The bundle beside the build's own executable, naming the build's bridge.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/quillory.mcpb
  COMMAND quillory-mcpb-write --bridge $<TARGET_FILE:quillory-mcp> --icon ${QUILLORY_ICON_PNG}
          --version ${PROJECT_VERSION} --out ${PROJECT_BINARY_DIR}/quillory.mcpb
  DEPENDS quillory-mcpb-write quillory-mcp ${QUILLORY_ICON_PNG}
  COMMENT "Writing the Claude Desktop bundle quillory.mcpb")
add_custom_target(quillory_mcpb ALL DEPENDS ${PROJECT_BINARY_DIR}/quillory.mcpb)

install(TARGETS quillory quillory-mcp RUNTIME DESTINATION lib/quillory)
if(BUILD_SHARED_LIBS)
  # The test build's modules are shared libraries in its build folder; what
  # it installs keeps finding them there. A release build is one static
  # program each.
  set_target_properties(quillory quillory-mcp PROPERTIES INSTALL_RPATH ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
endif()
# The installed bundle names the installed bridge, so it is written at
# install time, for the prefix installed to.
install(CODE "
  set(dir \"\${CMAKE_INSTALL_PREFIX}/lib/quillory\")
  execute_process(COMMAND \"$<TARGET_FILE:quillory-mcpb-write>\" --bridge \"\${dir}/quillory-mcp\"
    --icon \"${QUILLORY_ICON_PNG}\" --version \"${PROJECT_VERSION}\" --out \"\$ENV{DESTDIR}\${dir}/quillory.mcpb\"
    RESULT_VARIABLE written)
  if(NOT written EQUAL 0)
    message(FATAL_ERROR \"quillory.mcpb was not written\")
  endif()
  message(STATUS \"Installing: \$ENV{DESTDIR}\${dir}/quillory.mcpb\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(CREATE_LINK ../lib/quillory/quillory \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/quillory\" SYMBOLIC)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/quillory\")
")
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${QUILLORY_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${QUILLORY_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${QUILLORY_ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/quillory-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${QUILLORY_APP_ID}.png)
endforeach()

# The install rules on the tree this build made: installed into a temporary
# root, the program finds its bridge and bundle beside it, and the menu entry
# and metainfo pass Debian's validators.
add_test(NAME install_layout
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/check-install ${PROJECT_BINARY_DIR})
set_tests_properties(install_layout PROPERTIES TIMEOUT 300)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillory)
set(CPACK_PACKAGE_VENDOR Tallowmere)
set(CPACK_PACKAGE_CONTACT "Quillory <quillory@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Short notes in stacks, found again in a moment")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed with DESTDIR under the final prefix, so the bundle names
# /usr/lib/quillory/quillory-mcp and not the staging folder. With DESTDIR the
# prefix CPack installs to is its own, not the build's /usr/local default: a
# package never puts files under /usr/local.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
