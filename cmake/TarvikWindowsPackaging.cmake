# What the Windows programs and their installer take from CMake, so that project(VERSION) is the
# one version a Windows user sees: in a program's file properties and in the installer.
# Included by the top CMakeLists.txt before its subdirectories, in a Windows build with the window.
#
# tarvik_windows_resource(<target> DESCRIPTION <text>)
#   gives the program <target> its version resource (FileVersion, ProductVersion, ProductName,
#   FileDescription <text>, CompanyName, LegalCopyright, OriginalFilename <target>.exe) and the
#   application icon as icon 1, which Explorer shows. Needs the icons of tarvik_render_icons
#   (cmake/TarvikIcons.cmake) as the target tarvik_icons.
#
# Writes ${CMAKE_BINARY_DIR}/packaging/tarvik-setting.nsh, the defines that
# packaging/windows/tarvik-setting.nsi includes: VERSION (unless makensis -DVERSION= gave one),
# PRODUCT, PUBLISHER, ICON.

# The resource compiler (windres in the mingw-w64 toolchain) for every folder that follows.
enable_language(RC)

set(TARVIK_PUBLISHER "The Tarvik setting developers")

function(tarvik_windows_resource target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "DESCRIPTION" "")
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_DESCRIPTION)
    message(FATAL_ERROR "tarvik_windows_resource(${target} DESCRIPTION <text>)")
  endif()
  set(name ${target})
  set(description ${ARG_DESCRIPTION})
  set(icon ${tarvik_icons_ICO})
  set(rc ${CMAKE_BINARY_DIR}/generated/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # The icon is built, not a source: the resource is compiled again when it changes.
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS ${icon})
  add_dependencies(${target} tarvik_icons)
endfunction()

set(icon ${tarvik_icons_ICO})
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/tarvik-setting.nsh.in
               ${CMAKE_BINARY_DIR}/packaging/tarvik-setting.nsh @ONLY)
unset(icon)
