# The Claude Desktop bundle quillory.mcpb beside the program, and the icons.
set(QUILLORY_APP_ID com.tallowmere.quillory)
set(QUILLORY_ICON_SVG ${CMAKE_CURRENT_LIST_DIR}/icons/${QUILLORY_APP_ID}.svg)
set(QUILLORY_ICON_PNG ${CMAKE_CURRENT_LIST_DIR}/icons/quillory-256.png)

# The bundle beside the build's own executable, naming the build's bridge.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/quillory.mcpb
  COMMAND quillory-mcpb-write --bridge $<TARGET_FILE:quillory-mcp> --icon ${QUILLORY_ICON_PNG}
          --version ${PROJECT_VERSION} --out ${PROJECT_BINARY_DIR}/quillory.mcpb
  DEPENDS quillory-mcpb-write quillory-mcp ${QUILLORY_ICON_PNG}
  COMMENT "Writing the Claude Desktop bundle quillory.mcpb")
add_custom_target(quillory_mcpb ALL DEPENDS ${PROJECT_BINARY_DIR}/quillory.mcpb)
