# Folders stack: every build checks that no folder includes one above it or
# one that includes it back, so a wrong include fails the build.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_custom_target(folder_layers ALL
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/folder-cycles --quiet --root ${PROJECT_SOURCE_DIR}
    COMMENT "Checking that folders include only folders below them"
    VERBATIM)
else()
  message(WARNING "python3 not found: the folder include check is left out of the build")
endif()
