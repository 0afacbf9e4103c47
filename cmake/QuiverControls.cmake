# The default control style's artwork, for a program that uses the styled
# controls (runtime/controls, and Button, RadioButton and CheckBox of
# demos/runtime-additions).
#
# quiver_default_style_images(<variable>)
#
# Sets <variable> to the IMAGES entries of the artwork, named by the paths the
# style looks them up by ("images/slider-handle.png" for
# "oxr:/images/slider-handle.png"), to be passed to the program's one
# quiver_compile_images call together with its own images:
#
#   include(QuiverControls)
#   quiver_default_style_images(STYLE_IMAGES)
#   quiver_compile_images(demo INSTALL IMAGES ${STYLE_IMAGES} images/logo.png=logo.png)
#   target_link_libraries(demo PRIVATE oru_runtime oru_runtime_additions)
function(quiver_default_style_images variable)
  file(GLOB art ${PROJECT_SOURCE_DIR}/runtime/controls/art/*.png)
  set(entries)
  foreach(file ${art})
    get_filename_component(name ${file} NAME)
    # The Switch's track is painted in the indicator's colour: coverage only.
    if(name STREQUAL "switch-bg.png")
      list(APPEND entries "images/${name}=${file},format=alpha8")
    else()
      list(APPEND entries "images/${name}=${file},format=argb32pm")
    endif()
  endforeach()
  set(${variable} ${entries} PARENT_SCOPE)
endfunction()
