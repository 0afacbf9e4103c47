# oru_add_board_image(<name> ROOT <class> ROOT_HEADER <header> [TEXT] [SOURCES <files>...]
#                     [IMAGES <PATH=FILE.png[,options]>...])
# A board image: the board's main and GUI task, the runtime, the board port
# on the stand-ins and the host runner, with <class> (declared in
# <header>) as the root object and the images compiled into asset tables.
# TEXT: the image draws text over the font kit (its static construction
# builds the text statics); add the font container with quiver_compile_fonts.
# Run it with ORU_SIM_* variables (see README.md).
include(QuiverAssets)

function(oru_add_board_image name)
  cmake_parse_arguments(ARG "TEXT" "ROOT;ROOT_HEADER" "SOURCES;IMAGES" ${ARGN})
  if(NOT ARG_ROOT OR NOT ARG_ROOT_HEADER)
    message(FATAL_ERROR "oru_add_board_image(${name}): ROOT and ROOT_HEADER are required")
  endif()
  set(root_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_root.cpp)
  file(GENERATE OUTPUT ${root_source} CONTENT
"// Generated: the root object of ${name}.
#include \"${ARG_ROOT_HEADER}\"
#include \"platform/board/board_image.h\"

Oru::Private::Items::ItemBase *Oru::Platform::imageRootItem()
{
    static ${ARG_ROOT} root;
    return &root;
}
")
  add_executable(${name} ${root_source} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
  # Object libraries: each is linked here directly, so that its objects are.
  target_link_libraries(${name} PRIVATE oru_board_image oru_board_gui standin_mcu_runner)
  if(ARG_TEXT)
    target_link_libraries(${name} PRIVATE oru_board_text)
  endif()
  target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti)
  if(ARG_IMAGES)
    quiver_compile_images(${name} INSTALL IMAGES ${ARG_IMAGES})
  else()
    # No segment images: an empty segment list.
    set(segments ${CMAKE_CURRENT_BINARY_DIR}/${name}_segments.cpp)
    file(GENERATE OUTPUT ${segments} CONTENT
"#include <cstdint>
extern const std::uint8_t *const oxrAssetDataSegments[] = {nullptr};
")
    target_sources(${name} PRIVATE ${segments})
  endif()
endfunction()
