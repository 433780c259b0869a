# The page inside the executable: build web/ with npm when it exists (else the
# small stand-in page under tests/fixtures/page), then turn the built folder
# into a library (static or shared, as the modules are) of Brotli-compressed
# files and their script hashes (scripts/embed-page). Executables link
# quillory_page_assets; the page store tests link quillory_test_page_assets,
# made from the stand-in page alone.
enable_language(ASM)
find_program(NODE_PROGRAM node REQUIRED)
find_program(NPM_PROGRAM npm REQUIRED)

set(QUILLORY_FIXTURE_PAGE ${CMAKE_SOURCE_DIR}/tests/fixtures/page)

# quillory_embed_page(TARGET DIST NAMESPACE [DEPENDS files...])
function(quillory_embed_page)
  cmake_parse_arguments(E "" "TARGET;DIST;NAMESPACE" "DEPENDS" ${ARGN})
  set(out ${CMAKE_BINARY_DIR}/page/${E_TARGET})
  add_custom_command(
    OUTPUT ${out}/page_assets.S ${out}/page_assets.cpp
    COMMAND ${NODE_PROGRAM} ${CMAKE_SOURCE_DIR}/scripts/embed-page --dist ${E_DIST} --out ${out} --namespace ${E_NAMESPACE}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/embed-page ${E_DEPENDS}
    COMMENT "Embedding the page from ${E_DIST}"
    VERBATIM)
  add_library(${E_TARGET} ${out}/page_assets.S ${out}/page_assets.cpp)
  target_link_libraries(${E_TARGET} PUBLIC quillory_desktop_app_context)
endfunction()

file(GLOB_RECURSE fixture_files CONFIGURE_DEPENDS ${QUILLORY_FIXTURE_PAGE}/*)
quillory_embed_page(TARGET quillory_test_page_assets DIST ${QUILLORY_FIXTURE_PAGE}
  NAMESPACE quillory::test_page_assets DEPENDS ${fixture_files})

if(EXISTS ${CMAKE_SOURCE_DIR}/web/package.json)
  file(GLOB_RECURSE web_sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/web/src/* ${CMAKE_SOURCE_DIR}/web/public/*)
  file(GLOB web_top CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/package.json
    ${CMAKE_SOURCE_DIR}/web/package-lock.json ${CMAKE_SOURCE_DIR}/web/vite.config.* ${CMAKE_SOURCE_DIR}/web/tsconfig*.json
    ${CMAKE_SOURCE_DIR}/web/scripts/*.mjs)
  set(page_stamp ${CMAKE_BINARY_DIR}/page/web-build.stamp)
  add_custom_command(
    OUTPUT ${page_stamp}
    COMMAND ${NPM_PROGRAM} --prefix ${CMAKE_SOURCE_DIR}/web run build
    COMMAND ${CMAKE_COMMAND} -E touch ${page_stamp}
    DEPENDS ${web_sources} ${web_top}
    COMMENT "Building the page (npm run build in web/)"
    VERBATIM)
  set(QUILLORY_PAGE_DIST ${CMAKE_SOURCE_DIR}/web/dist)
  set(page_inputs ${page_stamp})
else()
  set(QUILLORY_PAGE_DIST ${QUILLORY_FIXTURE_PAGE})
  set(page_inputs ${fixture_files})
endif()
quillory_embed_page(TARGET quillory_page_assets DIST ${QUILLORY_PAGE_DIST}
  NAMESPACE quillory::page_assets DEPENDS ${page_inputs})

# The page store's own tests run on the stand-in page.
target_link_libraries(desktop_app_context_tests PRIVATE quillory_test_page_assets)
