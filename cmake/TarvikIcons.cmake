# The application icon is drawn once, as an SVG, and rendered at build time with Debian's tools:
# rsvg-convert (librsvg2-bin) for the PNGs, icotool (icoutils) for Windows' ICO. The window's
# resources, the Windows resource script and the packages all take their files from here.
#
# tarvik_render_icons(<target> SVG <file> SIZES <n>... ICO_SIZES <n>...)
#   defines <target> (built with ALL), which writes into ${CMAKE_BINARY_DIR}/icons:
#     <stem>-<n>.png for every n in SIZES (n x n pixels; <stem> is the SVG's name without ".svg")
#     <stem>.ico holding ICO_SIZES (each one of SIZES); 256 is stored as PNG, as Windows expects
#   and sets in the caller's scope:
#     <target>_DIR   the folder
#     <target>_PNGS  the PNG files, in the order of SIZES
#     <target>_ICO   the ICO file
# A consumer in another folder names <target> in add_dependencies, so the files exist before its
# own rules read them.

find_program(TARVIK_RSVG_CONVERT rsvg-convert)
find_program(TARVIK_ICOTOOL icotool)

function(tarvik_render_icons target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "SVG" "SIZES;ICO_SIZES")
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_SVG OR NOT ARG_SIZES OR NOT ARG_ICO_SIZES)
    message(FATAL_ERROR "tarvik_render_icons(${target} SVG <file> SIZES <n>... ICO_SIZES <n>...)")
  endif()
  if(NOT TARVIK_RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert was not found: it renders the application icon. It is in "
                        "Debian's package librsvg2-bin (scripts/setup installs it).")
  endif()
  if(NOT TARVIK_ICOTOOL)
    message(FATAL_ERROR "icotool was not found: it makes the Windows icon. It is in Debian's "
                        "package icoutils (scripts/setup installs it).")
  endif()

  get_filename_component(svg ${ARG_SVG} ABSOLUTE)
  get_filename_component(stem ${svg} NAME_WLE)
  set(dir ${CMAKE_BINARY_DIR}/icons)
  file(MAKE_DIRECTORY ${dir})

  set(pngs)
  foreach(size IN LISTS ARG_SIZES)
    set(png ${dir}/${stem}-${size}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${TARVIK_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${svg}
      DEPENDS ${svg}
      COMMENT "Rendering the ${size} x ${size} icon"
      VERBATIM)
    list(APPEND pngs ${png})
  endforeach()

  set(ico_inputs)
  set(ico_depends)
  foreach(size IN LISTS ARG_ICO_SIZES)
    if(NOT size IN_LIST ARG_SIZES)
      message(FATAL_ERROR "tarvik_render_icons(${target}): ICO size ${size} is not among SIZES")
    endif()
    set(png ${dir}/${stem}-${size}.png)
    # Windows reads a 256-pixel image only as PNG; the smaller ones stay bitmaps.
    if(size GREATER_EQUAL 256)
      list(APPEND ico_inputs --raw=${png})
    else()
      list(APPEND ico_inputs ${png})
    endif()
    list(APPEND ico_depends ${png})
  endforeach()
  set(ico ${dir}/${stem}.ico)
  add_custom_command(
    OUTPUT ${ico}
    COMMAND ${TARVIK_ICOTOOL} --create --output=${ico} ${ico_inputs}
    DEPENDS ${ico_depends}
    COMMENT "Making the Windows icon ${stem}.ico"
    VERBATIM)

  add_custom_target(${target} ALL DEPENDS ${pngs} ${ico})
  set(${target}_DIR ${dir} PARENT_SCOPE)
  set(${target}_PNGS ${pngs} PARENT_SCOPE)
  set(${target}_ICO ${ico} PARENT_SCOPE)
endfunction()
