# oru_add_board_image(<name> ROOT <class> ROOT_HEADER <header> [TEXT] [SOURCES <files>...]
#                     [IMAGES <PATH=FILE.png[,options]>...] [BOARD <build>] [OWN_MAIN]
#                     [OWN_IMAGES])
# A board image: the board's main and GUI task, the runtime, the board port
# on the stand-ins and the host runner, with <class> (declared in
# <header>) as the root object and the images compiled into asset tables.
# TEXT: the image draws text over the font kit and adds nothing else to the
# board's start-up (the board's text parts build the kit's text statics); add
# the font container with quiver_compile_fonts. An image with parts of its
# own defines imageParts in its SOURCES instead (platform/board/board_image.h).
# BOARD: the board build: RM68191 (the 540 x 960 panel, the default),
# RM68200 (the 720 x 1280 panel), HDMI_720x480, HDMI_1280x720 or
# HDMI_1024x768 (the DSI-to-HDMI bridge in that mode, no touch).
# OWN_MAIN: the image's SOURCES hold its main (built on platform/board/
# board_boot.h) instead of the board's.
# OWN_IMAGES: a library the image links (quiver_compile_images with INSTALL
# on it) brings the image tables and the segment list; no IMAGES then.
# Run it with ORU_SIM_* variables (see README.md).
include(QuiverAssets)

function(oru_add_board_image name)
  cmake_parse_arguments(ARG "TEXT;OWN_MAIN;OWN_IMAGES" "ROOT;ROOT_HEADER;BOARD" "SOURCES;IMAGES" ${ARGN})
  if(NOT ARG_ROOT OR NOT ARG_ROOT_HEADER)
    message(FATAL_ERROR "oru_add_board_image(${name}): ROOT and ROOT_HEADER are required")
  endif()
  if(NOT ARG_BOARD)
    set(ARG_BOARD RM68191)
  endif()
  set(board_variables RM68191 rm68191Board RM68200 rm68200Board HDMI_720x480 hdmi720x480Board
      HDMI_1280x720 hdmi1280x720Board HDMI_1024x768 hdmi1024x768Board)
  list(FIND board_variables ${ARG_BOARD} board_index)
  if(board_index LESS 0 OR board_index GREATER_EQUAL 10)
    message(FATAL_ERROR "oru_add_board_image(${name}): unknown BOARD \"${ARG_BOARD}\"")
  endif()
  math(EXPR board_index "${board_index} + 1")
  list(GET board_variables ${board_index} board_variable)
  set(root_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_root.cpp)
  file(GENERATE OUTPUT ${root_source} CONTENT
"// Generated: the root object of ${name}.
#include \"${ARG_ROOT_HEADER}\"
#include \"platform/board/board_image.h\"
#include \"platform/board/board_variant.h\"

Oru::Private::Items::ItemBase *Oru::Platform::imageRootItem()
{
    static ${ARG_ROOT} root;
    return &root;
}

// The board build, chosen before main.
static const bool boardSelected = (Oru::Platform::selectBoardVariant(Oru::Platform::${board_variable}), true);
")
  add_executable(${name} ${root_source} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
  # Object libraries: each is linked here directly, so that its objects are.
  if(ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE oru_board_boot oru_board_gui standin_mcu_runner)
  else()
    target_link_libraries(${name} PRIVATE oru_board_image oru_board_gui standin_mcu_runner)
  endif()
  if(ARG_TEXT)
    target_link_libraries(${name} PRIVATE oru_board_text)
  endif()
  target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti)
  if(ARG_IMAGES)
    quiver_compile_images(${name} INSTALL IMAGES ${ARG_IMAGES})
  elseif(NOT ARG_OWN_IMAGES)
    # No segment images: an empty segment list.
    set(segments ${CMAKE_CURRENT_BINARY_DIR}/${name}_segments.cpp)
    file(GENERATE OUTPUT ${segments} CONTENT
"#include <cstdint>
extern const std::uint8_t *const oxrAssetDataSegments[] = {nullptr};
")
    target_sources(${name} PRIVATE ${segments})
  endif()
endfunction()
