# quiver_write_if_changed(<file> <content>...)
# Writes a file generated at configure time (the contents joined, as
# file(WRITE) does) only when it changes: a rewrite would make everything
# built from it stale on every configure.
function(quiver_write_if_changed file)
  set(content "")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 1 ${last})
    string(APPEND content "${ARGV${i}}")
  endforeach()
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${content}")
endfunction()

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

# Compiling a font container into a program at build time.
#
# quiver_compile_fonts(<target> [NAMESPACE <name>] [INSTALL]
#                      (CLASSES <name>=<font.ttf>[,<font.ttf>...] ... [LANGUAGES <name>[=<font.ttf>] ...]
#                       | FONT <font.ttf>)
#                      [OPTIONS <fontmapc option>...])
#
# Runs fontmapc and adds the generated source to <target>, which must link
# oru_runtime: the container (a font map of the classes, or one TrueType
# font), its kit configuration oruEmberState and a default engine
# oruDefaultEngine (20 px, 8 bits per pixel, class 0 unless OPTIONS say
# otherwise, e.g. --pixel-size 30 --bits 1). INSTALL makes them the
# program's Oru::Private::oruEmberState and oruDefaultFontEngine before
# main. A relative font path is taken from the calling directory. The
# generated header <target>_fonts.h is on the target's include path.
#
# Example (a demo):
#   quiver_compile_fonts(demo_font INSTALL CLASSES
#       "DejaVu Sans=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
function(quiver_compile_fonts target)
  cmake_parse_arguments(ARG "INSTALL" "NAMESPACE;FONT" "CLASSES;LANGUAGES;OPTIONS" ${ARGN})
  if(NOT ARG_CLASSES AND NOT ARG_FONT)
    message(FATAL_ERROR "quiver_compile_fonts(${target}): give CLASSES or FONT")
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_fonts)
  set(source ${out_dir}/${target}_fonts.cpp)
  set(header ${out_dir}/${target}_fonts.h)
  set(args --source ${source} --header ${header} ${ARG_OPTIONS})
  if(ARG_NAMESPACE)
    list(APPEND args --namespace ${ARG_NAMESPACE})
  endif()
  if(ARG_INSTALL)
    list(APPEND args --install)
  endif()
  set(depends)
  function(_quiver_font_path file out)
    if(NOT IS_ABSOLUTE ${file})
      set(file ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endif()
    set(${out} ${file} PARENT_SCOPE)
  endfunction()
  if(ARG_FONT)
    _quiver_font_path(${ARG_FONT} file)
    list(APPEND depends ${file})
    list(APPEND args --font ${file})
  endif()
  foreach(class IN LISTS ARG_CLASSES)
    if(NOT class MATCHES "^([^=]+)=(.+)$")
      message(FATAL_ERROR "quiver_compile_fonts(${target}): \"${class}\" is not NAME=FONT.ttf[,FONT.ttf...]")
    endif()
    set(name ${CMAKE_MATCH_1})
    string(REPLACE "," ";" files "${CMAKE_MATCH_2}")
    set(paths)
    foreach(file IN LISTS files)
      _quiver_font_path(${file} path)
      list(APPEND depends ${path})
      list(APPEND paths ${path})
    endforeach()
    string(REPLACE ";" "," paths "${paths}")
    list(APPEND args --class "${name}=${paths}")
  endforeach()
  foreach(language IN LISTS ARG_LANGUAGES)
    if(language MATCHES "^([^=]+)=(.+)$")
      _quiver_font_path(${CMAKE_MATCH_2} path)
      list(APPEND depends ${path})
      list(APPEND args --language "${CMAKE_MATCH_1}=${path}")
    else()
      list(APPEND args --language "${language}")
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${source} ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND fontmapc ${args}
    DEPENDS fontmapc ${depends}
    COMMENT "Compiling fonts for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source} ${header})
  target_include_directories(${target} PRIVATE ${out_dir})
endfunction()

# Pre-rendering one font into the static font engine's tables at build time.
#
# quiver_compile_static_font(<target> FONT <font.ttf> FAMILY <name> PIXEL_SIZE <n>
#                            [WEIGHT <w>] [BITS 1|8] [CHARS <text>] [TEXT_FILES <file>...]
#                            [ELLIPSIS] [NO_KERNING] [INSTALL] [FALLBACK_FONTS <font.ttf>...])
#
# Runs fontc and adds the generated tables to <target> (which links
# oru_runtime_additions); the header <target>_<family>_<n>_font.h declares
# the engine oru_font_<Family>_<n>_<w>_<bits>_<hash>_engine. INSTALL makes it
# the program's default engine before main; NO_KERNING leaves the kerning
# pairs out. FALLBACK_FONTS give, in order, the characters FONT lacks.
function(quiver_compile_static_font target)
  # Parsed from ARGV so that a ';' in CHARS stays a character.
  cmake_parse_arguments(PARSE_ARGV 1 ARG "ELLIPSIS;NO_KERNING;INSTALL" "FONT;FAMILY;PIXEL_SIZE;WEIGHT;BITS;CHARS"
                        "TEXT_FILES;FALLBACK_FONTS")
  if(NOT ARG_FONT OR NOT ARG_FAMILY OR NOT ARG_PIXEL_SIZE)
    message(FATAL_ERROR "quiver_compile_static_font(${target}): give FONT, FAMILY and PIXEL_SIZE")
  endif()
  if(NOT ARG_WEIGHT)
    set(ARG_WEIGHT 400)
  endif()
  if(NOT ARG_BITS)
    set(ARG_BITS 8)
  endif()
  string(MAKE_C_IDENTIFIER "${ARG_FAMILY}" family)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_fonts)
  set(base ${target}_${family}_${ARG_PIXEL_SIZE}_${ARG_BITS})
  set(source ${out_dir}/${base}_font.cpp)
  set(header ${out_dir}/${base}_font.h)
  set(args --font ${ARG_FONT} --family ${ARG_FAMILY} --pixel-size ${ARG_PIXEL_SIZE} --weight ${ARG_WEIGHT}
      --bits ${ARG_BITS} --source ${source} --header ${header})
  if(DEFINED ARG_CHARS)
    string(REPLACE ";" "$<SEMICOLON>" chars "${ARG_CHARS}")
    list(APPEND args --chars "${chars}")
  endif()
  foreach(file IN LISTS ARG_TEXT_FILES)
    list(APPEND args --text-file ${file})
  endforeach()
  if(ARG_ELLIPSIS)
    list(APPEND args --ellipsis)
  endif()
  if(ARG_NO_KERNING)
    list(APPEND args --no-kerning)
  endif()
  if(ARG_INSTALL)
    list(APPEND args --install)
  endif()
  foreach(file IN LISTS ARG_FALLBACK_FONTS)
    list(APPEND args --fallback-font ${file})
  endforeach()
  file(MAKE_DIRECTORY ${out_dir})
  add_custom_command(OUTPUT ${source} ${header}
                     COMMAND fontc ${args}
                     DEPENDS fontc ${ARG_FONT} ${ARG_TEXT_FILES} ${ARG_FALLBACK_FONTS}
                     COMMENT "fontc ${ARG_FAMILY} ${ARG_PIXEL_SIZE} px for ${target}" VERBATIM)
  target_sources(${target} PRIVATE ${source} ${header})
  target_include_directories(${target} PRIVATE ${out_dir})
endfunction()

# Pre-rendering texts into StaticTextItem records at build time.
#
# quiver_compile_static_texts(<target> [NAMESPACE <name>]
#                             TEXTS <name>=<file.txt>,font=<font.ttf>,size=<n>[,bits=1|8][,width=<w>] ...)
#
# Runs statictextc and adds the generated records to <target> (which links
# oru_runtime_additions for the StaticText item); the header
# <target>_static_texts.h declares each record <name>, the shared pixel block
# staticTextAlphaMaps_array, its word staticTextAlphaMaps and the block's
# runtime allocation. Relative files are taken from the calling directory.
#
# Example:
#   quiver_compile_static_texts(demo NAMESPACE demo::texts TEXTS
#       title=texts/title.txt,font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf,size=20)
function(quiver_compile_static_texts target)
  cmake_parse_arguments(ARG "" "NAMESPACE" "TEXTS" ${ARGN})
  if(NOT ARG_TEXTS)
    message(FATAL_ERROR "quiver_compile_static_texts(${target}): no TEXTS given")
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_static_texts)
  set(source ${out_dir}/${target}_static_texts.cpp)
  set(header ${out_dir}/${target}_static_texts.h)
  set(args --source ${source} --header ${header})
  if(ARG_NAMESPACE)
    list(APPEND args --namespace ${ARG_NAMESPACE})
  endif()
  set(depends)
  foreach(text IN LISTS ARG_TEXTS)
    if(NOT text MATCHES "^([^=]+)=([^,]+),(.*)$")
      message(FATAL_ERROR "quiver_compile_static_texts(${target}): \"${text}\" is not NAME=FILE,font=FONT,size=N")
    endif()
    set(name ${CMAKE_MATCH_1})
    set(file ${CMAKE_MATCH_2})
    set(options ${CMAKE_MATCH_3})
    if(NOT IS_ABSOLUTE ${file})
      set(file ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endif()
    list(APPEND depends ${file})
    if(options MATCHES "font=([^,]+)")
      set(font ${CMAKE_MATCH_1})
      if(NOT IS_ABSOLUTE ${font})
        set(font ${CMAKE_CURRENT_SOURCE_DIR}/${font})
        string(REGEX REPLACE "font=[^,]+" "font=${font}" options "${options}")
      endif()
      list(APPEND depends ${font})
    endif()
    list(APPEND args --text "${name}=${file},${options}")
  endforeach()
  file(MAKE_DIRECTORY ${out_dir})
  add_custom_command(OUTPUT ${source} ${header}
                     COMMAND statictextc ${args}
                     DEPENDS statictextc ${depends}
                     COMMENT "Static texts for ${target}" VERBATIM)
  target_sources(${target} PRIVATE ${source} ${header})
  target_include_directories(${target} PRIVATE ${out_dir})
endfunction()

# Compiling a translation table into a program at build time.
#
# quiver_compile_translations(<target> TABLE <file.tsv> NAMESPACE <name> [APP <name>]
#                             [LANGUAGES <code>...] [STATIC_TEXTS <row>...] [FONTS <font.ttf>...]
#                             [PIXEL_SIZE <n>] [HEADER <name.h>])
#
# Runs translationc and adds the generated module to <target> (which links
# oru_runtime, and oru_runtime_additions with STATIC_TEXTS): the string tables
# oru_translations_<hash>() and oru_translation_offsets_<hash>(), the index
# translationIndexProperty_<hash2>() over uiLanguage, <name>::oru_translation(row),
# and for STATIC_TEXTS the prerendered records of every row in every column
# (the first of FONTS holding all of a text's characters), with their
# (text x column) table when there is more than one column. LANGUAGES keeps
# those codes: one code alone gives a single column. The header
# <target>_translations.h (or HEADER, for sources shared by several builds)
# is on the target's include path.
function(quiver_compile_translations target)
  cmake_parse_arguments(ARG "" "TABLE;NAMESPACE;APP;PIXEL_SIZE;HEADER" "LANGUAGES;STATIC_TEXTS;FONTS" ${ARGN})
  if(NOT ARG_TABLE OR NOT ARG_NAMESPACE)
    message(FATAL_ERROR "quiver_compile_translations(${target}): give TABLE and NAMESPACE")
  endif()
  set(table ${ARG_TABLE})
  if(NOT IS_ABSOLUTE ${table})
    set(table ${CMAKE_CURRENT_SOURCE_DIR}/${table})
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_translations)
  set(source ${out_dir}/${target}_translations.cpp)
  set(header ${out_dir}/${target}_translations.h)
  if(ARG_HEADER)
    set(header ${out_dir}/${ARG_HEADER})
  endif()
  set(args --table ${table} --source ${source} --header ${header} --namespace ${ARG_NAMESPACE})
  if(ARG_APP)
    list(APPEND args --app ${ARG_APP})
  endif()
  if(ARG_LANGUAGES)
    string(REPLACE ";" "," codes "${ARG_LANGUAGES}")
    list(APPEND args --languages ${codes})
  endif()
  if(ARG_PIXEL_SIZE)
    list(APPEND args --pixel-size ${ARG_PIXEL_SIZE})
  endif()
  foreach(row IN LISTS ARG_STATIC_TEXTS)
    list(APPEND args --static-text ${row})
  endforeach()
  foreach(font IN LISTS ARG_FONTS)
    list(APPEND args --font ${font})
  endforeach()
  file(MAKE_DIRECTORY ${out_dir})
  add_custom_command(OUTPUT ${source} ${header}
                     COMMAND translationc ${args}
                     DEPENDS translationc ${table} ${ARG_FONTS}
                     COMMENT "Translations for ${target}" VERBATIM)
  target_sources(${target} PRIVATE ${source} ${header})
  target_include_directories(${target} PRIVATE ${out_dir})
endfunction()
