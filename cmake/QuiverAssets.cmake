# Compiling images into a program at build time.
#
# quiver_compile_images(<target> [NAMESPACE <name>] [INSTALL]
#                       IMAGES <path>=<file.png>[,<option>...] ...)
#
# Runs imagec on the PNG files and adds the generated source to <target>,
# which must link oru_runtime. <path> is the name sources look the image up
# by (e.g. images/logo.png); a relative <file.png> is taken from the calling
# directory. Options per image (see `imagec --help`): format=F (argb32,
# argb32pm, rgb32, rgb565, alpha8, alpha1, argb4444, argb4444pm, rgb332, rle,
# rle-argb32pm, rle-rgb888), segment, stay, cache, trim, type=N, align=N,
# color=0xAARRGGBB (in CMake "#" starts a comment). INSTALL makes the tables
# the program's image lookup before main; without it, set
# `Oru::Private::oxrImageLookup = &oxrImageLookupTables` yourself.
# NAMESPACE puts the generated symbols in a namespace. The generated header
# <target>_images.h (raster buffers, oxrAssetDataSegments, the tables) is on
# the target's include path.
#
# Example (a demo):
#   quiver_compile_images(demo_minimal INSTALL IMAGES
#       images/background.png=images/background.png,format=rgb565,segment
#       images/knob.png=images/knob.png,format=argb4444pm)
function(quiver_compile_images target)
  cmake_parse_arguments(ARG "INSTALL" "NAMESPACE" "IMAGES" ${ARGN})
  if(NOT ARG_IMAGES)
    message(FATAL_ERROR "quiver_compile_images(${target}): no IMAGES given")
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_images)
  set(source ${out_dir}/${target}_images.cpp)
  set(header ${out_dir}/${target}_images.h)
  set(args -o ${source} --header ${header})
  if(ARG_NAMESPACE)
    list(APPEND args --namespace ${ARG_NAMESPACE})
  endif()
  if(ARG_INSTALL)
    list(APPEND args --install)
  endif()
  set(depends)
  foreach(image IN LISTS ARG_IMAGES)
    if(NOT image MATCHES "^([^=]+)=([^,]+)(.*)$")
      message(FATAL_ERROR "quiver_compile_images(${target}): \"${image}\" is not PATH=FILE.png[,OPTION...]")
    endif()
    set(path ${CMAKE_MATCH_1})
    set(file ${CMAKE_MATCH_2})
    set(options ${CMAKE_MATCH_3})
    if(NOT IS_ABSOLUTE ${file})
      set(file ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endif()
    list(APPEND depends ${file})
    list(APPEND args --image "${path}=${file}${options}")
  endforeach()
  add_custom_command(
    OUTPUT ${source} ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND imagec ${args}
    DEPENDS imagec ${depends}
    COMMENT "Compiling images for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source} ${header})
  target_include_directories(${target} PRIVATE ${out_dir})
endfunction()
