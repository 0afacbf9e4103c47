# What the translation demo's builds share (included by each build's
# directory): the fonts, the table, the flags and demo_translation_app(),
# which makes one build's application library.
include(QuiverAssets)
include(QuiverControls)

set(translation_dir ${CMAKE_CURRENT_LIST_DIR})
set(dejavu /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
set(ipagothic /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf)
set(laksaman /usr/share/fonts/truetype/tlwg/Laksaman.ttf)
set(table ${translation_dir}/translations.tsv)

# The flags, compiled in beside the controls' artwork.
set(TRANSLATION_FLAG_IMAGES)
foreach(flag usa thai japan latvia norway saudi-arabia)
  list(APPEND TRANSLATION_FLAG_IMAGES "images/${flag}-flag-small.png=${translation_dir}/images/${flag}-flag-small.png")
endforeach()
quiver_default_style_images(STYLE_IMAGES)
set(TRANSLATION_IMAGES ${STYLE_IMAGES} ${TRANSLATION_FLAG_IMAGES})

# The texts the default font draws besides the table: the language line in
# every language, the titles and the check boxes (files: the printable range
# holds CMake's list separator).
set(printable_file ${CMAKE_CURRENT_BINARY_DIR}/printable_ascii.txt)
set(printable "")
foreach(code RANGE 32 126)
  string(ASCII ${code} character)
  string(APPEND printable "${character}")
endforeach()
quiver_write_if_changed(${printable_file} "${printable}")
set(ui_texts_file ${CMAKE_CURRENT_BINARY_DIR}/ui_texts.txt)
quiver_write_if_changed(${ui_texts_file} "  Current language: English (US) Latviešu Norsk 日本語  العربية ไทย\n"
                                         "Elide text\nShow text bounds\nStaticText items\nText items\n")
set(lv_ui_texts_file ${CMAKE_CURRENT_BINARY_DIR}/lv_ui_texts.txt)
quiver_write_if_changed(${lv_ui_texts_file} "  Current language: Latviešu\nElide text\nShow text bounds\nStaticText items\n"
                                            "Text items\noranža apelsīns saullēkts hello\n")

# One application library per build: the root, its fonts and its
# translation module (the same module hash in every build).
#   LANGUAGES: the build's codes (none: all); DEFAULT_TEXTS: what the default
#   font holds; SCRIPT_TEXTS: what the Japanese and Thai fonts hold.
function(demo_translation_app lib)
  cmake_parse_arguments(ARG "" "" "LANGUAGES;DEFAULT_TEXTS;JAPANESE_CHARS;THAI_CHARS;DEFINITIONS" ${ARGN})
  add_library(${lib} STATIC ${translation_dir}/translation.cpp ${translation_dir}/translation_flags.cpp
                            ${translation_dir}/translation_fonts_static.cpp
                            ${translation_dir}/fontconfiguration_static.cpp)
  target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${lib} PUBLIC oru_runtime_additions)
  target_compile_options(${lib} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  # Public: the root's layout depends on them.
  target_compile_definitions(${lib} PUBLIC ${ARG_DEFINITIONS})
  set(language_args)
  if(ARG_LANGUAGES)
    set(language_args LANGUAGES ${ARG_LANGUAGES})
  endif()
  quiver_compile_translations(${lib} TABLE ${table} NAMESPACE translation ${language_args}
                              STATIC_TEXTS 0 1 2 3 FONTS ${dejavu} ${ipagothic} ${laksaman}
                              HEADER translation_tables.h)
  # The default engine (texts without a font: the language line, the titles
  # and the check boxes); characters DejaVu Sans lacks (the Japanese and Thai
  # language names) come from the other two fonts.
  quiver_compile_static_font(${lib} FONT ${dejavu} FAMILY "DejaVu Sans" PIXEL_SIZE 20 INSTALL ELLIPSIS
                             TEXT_FILES ${ARG_DEFAULT_TEXTS} FALLBACK_FONTS ${ipagothic} ${laksaman})
  quiver_compile_static_font(${lib} FONT ${ipagothic} FAMILY "IPAGothic" PIXEL_SIZE 20 ELLIPSIS
                             CHARS "${ARG_JAPANESE_CHARS}" FALLBACK_FONTS ${dejavu})
  quiver_compile_static_font(${lib} FONT ${laksaman} FAMILY "Laksaman" PIXEL_SIZE 20 ELLIPSIS
                             CHARS "${ARG_THAI_CHARS}" FALLBACK_FONTS ${dejavu})
  # The build's generated headers under one name for the shared sources.
  set(include_dir ${CMAKE_CURRENT_BINARY_DIR}/${lib}_include)
  quiver_write_if_changed(${include_dir}/translation_font_tables.h
"// Generated: the generated font and translation headers of ${lib}.
#pragma once
#include \"${lib}_DejaVu_Sans_20_8_font.h\"
#include \"${lib}_IPAGothic_20_8_font.h\"
#include \"${lib}_Laksaman_20_8_font.h\"
#include \"translation_tables.h\"
")
  # Public: the build's tests read the tables too.
  target_include_directories(${lib} PUBLIC ${include_dir} ${CMAKE_CURRENT_BINARY_DIR}/${lib}_translations
                                           ${CMAKE_CURRENT_BINARY_DIR}/${lib}_fonts)
endfunction()

