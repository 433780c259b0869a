# The installed layout and its Debian package. The program, the Claude bridge
# and the Claude Desktop bundle sit together in lib/quillory/ (so "beside the
# executable" holds for the path the program resolves), bin/quillory links
# there, and the menu entry, icons and AppStream metainfo go to share/.
#   cmake --install build/release --prefix /usr         (or DESTDIR=...)
#   packaging/check-package --out build/release build/release .   (make package:
#                                          cpack, then lintian on the package)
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
# A stripped install (the package's) also drops the compilers' version notes.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program quillory quillory-mcp)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/quillory/\${program}\" RESULT_VARIABLE removed)
      if(NOT removed EQUAL 0)
        message(FATAL_ERROR \"the .comment section of \${program} was not removed\")
      endif()
    endforeach()
  endif()
")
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
# The polkit action system sign-in asks for before it opens the Vault; polkit
# reads actions from this folder only, so without it the switch stays off.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${QUILLORY_APP_ID}.policy DESTINATION share/polkit-1/actions)
install(FILES ${QUILLORY_ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/quillory-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${QUILLORY_APP_ID}.png)
endforeach()

# What Debian asks of a package beside the programs: the machine-readable
# copyright file (our code, the libraries compiled in, and every npm package
# and font the page and the built-in themes draw from), the changelog and the
# manual pages, compressed as Debian compresses them.
set(QUILLORY_MAINTAINER "Tallowmere <quillory@tallowmere.com>" CACHE STRING
  "The Debian package's maintainer: a name and a mail address that reaches them")
set(package_docs ${PROJECT_BINARY_DIR}/package-docs)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${package_docs}/changelog @ONLY)
add_custom_command(OUTPUT ${package_docs}/copyright
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/write-copyright ${CMAKE_CURRENT_LIST_DIR}/copyright.in
          ${PROJECT_SOURCE_DIR}/web ${QUILLORY_MAINTAINER} ${package_docs}/copyright
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/write-copyright ${CMAKE_CURRENT_LIST_DIR}/copyright.in
          ${PROJECT_SOURCE_DIR}/web/package-lock.json
  COMMENT "Writing the package's copyright file"
  VERBATIM)
set(package_docs_gz ${package_docs}/changelog.gz)
add_custom_command(OUTPUT ${package_docs}/changelog.gz
  COMMAND gzip -9nkf ${package_docs}/changelog
  DEPENDS ${package_docs}/changelog
  VERBATIM)
foreach(page quillory.1 quillory-mcp.1)
  add_custom_command(OUTPUT ${package_docs}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/man/${page} ${package_docs}/${page}
    COMMAND gzip -9nkf ${package_docs}/${page}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/man/${page}
    VERBATIM)
  list(APPEND package_docs_gz ${package_docs}/${page}.gz)
endforeach()
add_custom_target(quillory_package_docs ALL DEPENDS ${package_docs}/copyright ${package_docs_gz})
install(FILES ${package_docs}/copyright ${package_docs}/changelog.gz DESTINATION share/doc/quillory)
install(FILES ${package_docs}/quillory.1.gz ${package_docs}/quillory-mcp.1.gz DESTINATION share/man/man1)

# The install rules on the tree this build made: installed into a temporary
# root, the program finds its bridge and bundle beside it, the menu entry
# and metainfo pass Debian's validators, and polkit lists the installed
# sign-in action.
add_test(NAME install_layout
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/check-install ${PROJECT_BINARY_DIR})
set_tests_properties(install_layout PROPERTIES TIMEOUT 300)

# The package this build makes, judged by Debian's lintian. In the test build
# its programs are the sanitized ones, so there lintian judges all but them;
# `make package` judges the release package whole.
set(package_check_args "")
if(QUILLORY_SANITIZE OR BUILD_SHARED_LIBS)
  set(package_check_args --test-build)
endif()
add_test(NAME package_lintian
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/check-package ${package_check_args} ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
set_tests_properties(package_lintian PROPERTIES TIMEOUT 300)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillory)
set(CPACK_PACKAGE_VENDOR Tallowmere)
set(CPACK_PACKAGE_CONTACT "${QUILLORY_MAINTAINER}")
# The package's description is the AppStream one: its summary, then its
# paragraphs as flowing text wrapped for the control file.
function(quillory_appstream_description metainfo_file)
  file(READ ${metainfo_file} metainfo)
  string(REGEX MATCH "<summary>([^<]*)</summary>" _ "${metainfo}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_MATCH_1}" PARENT_SCOPE)
  string(REGEX MATCHALL "<p>[^<]*</p>" paragraphs "${metainfo}")
  set(text "")
  foreach(paragraph IN LISTS paragraphs)
    if(NOT text STREQUAL "")
      string(APPEND text "\n")
    endif()
    string(REGEX REPLACE "</?p>" "" paragraph "${paragraph}")
    string(STRIP "${paragraph}" paragraph)
    string(REGEX REPLACE "[ \t\r\n]+" ";" words "${paragraph}")
    set(line "")
    foreach(word IN LISTS words)
      string(LENGTH "${line} ${word}" width)
      if(line STREQUAL "")
        set(line "${word}")
      elseif(width GREATER 72)
        string(APPEND text "${line}\n")
        set(line "${word}")
      else()
        string(APPEND line " ${word}")
      endif()
    endforeach()
    string(APPEND text "${line}\n")
  endforeach()
  set(CPACK_PACKAGE_DESCRIPTION "${text}" PARENT_SCOPE)
endfunction()
quillory_appstream_description(${CMAKE_CURRENT_LIST_DIR}/${QUILLORY_APP_ID}.metainfo.xml)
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
# Drive sign-ins and system sign-in keep their secrets in the Secret Service:
# the Debian packages that provide it (KWallet's from 5.97 on). System
# sign-in also asks the polkit daemon.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | libkf5wallet-bin (>= 5.97) | keepassxc, polkitd")
set(CPACK_STRIP_FILES ON)
# The package is made of what the build already made (`make package` builds
# everything first, the package test only the programs), so packaging does not
# build the whole tree again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
