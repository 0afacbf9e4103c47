# Warnings, sanitizers and the helper that adds present subdirectories.
option(QUIVER_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QUIVER_WERROR "Treat warnings as errors" OFF)

add_compile_options(-Wall -Wextra)
if(QUIVER_WERROR)
  add_compile_options(-Werror)
endif()

if(QUIVER_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Adds every immediate subdirectory of the current source directory that has
# a CMakeLists.txt, in name order, so areas grow without touching their parent.
macro(quiver_add_present_subdirectories)
  file(GLOB _quiver_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _quiver_children)
  foreach(_child IN LISTS _quiver_children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()
