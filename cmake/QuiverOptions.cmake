# Warnings, sanitizers and the helper that adds present subdirectories.
option(QUIVER_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QUIVER_WERROR "Treat warnings as errors" OFF)
option(QUIVER_HOST_PROGRAMS "Build only the host programs (probe server, GDB stub, client library, targetsim) and their tests" OFF)

add_compile_options(-Wall -Wextra)
if(QUIVER_WERROR)
  add_compile_options(-Werror)
endif()

# GCC 12's pure-function analysis reads an address that loop optimisation
# rebuilt on a zero base (two arrays walked by one index) as a null
# dereference, decides that the loop's block never runs, marks the function
# pure and deletes the calls to it: optimised builds lost the probe driver's
# TAR tracking that way. Without the null-dereference inference the analysis
# stays sound; it only matters when optimising.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-fno-delete-null-pointer-checks>)
endif()

if(QUIVER_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Adds every immediate subdirectory of the current source directory that has
# a CMakeLists.txt, in name order, so areas grow without touching their parent.
# quiver_add_present_subdirectories([HOST_PROGRAMS <names...>]): with
# QUIVER_HOST_PROGRAMS on, a folder that names them adds only those (what the
# host programs and their tests need).
macro(quiver_add_present_subdirectories)
  set(_quiver_subdirs_args ${ARGN})
  set(_quiver_subdirs_HOST_PROGRAMS)
  cmake_parse_arguments(_quiver_subdirs "" "" "HOST_PROGRAMS" ${ARGN})
  set(_quiver_subdirs_filtered OFF)
  if(QUIVER_HOST_PROGRAMS AND "HOST_PROGRAMS" IN_LIST _quiver_subdirs_args)
    set(_quiver_subdirs_filtered ON)
  endif()
  file(GLOB _quiver_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _quiver_children)
  foreach(_child IN LISTS _quiver_children)
    if(_quiver_subdirs_filtered AND NOT _child IN_LIST _quiver_subdirs_HOST_PROGRAMS)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()
