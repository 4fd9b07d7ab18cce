# tarvik_export_headers(<target> <folder> [HEADERS <header>...])
#
# Gives <target> an include root of its own, ${CMAKE_BINARY_DIR}/include/<target>, that holds
# nothing but <folder>, a symbolic link to src/<folder>, and makes that root the target's PUBLIC
# include directory (INTERFACE for an interface library). Its sources and its users include
# "<folder>/<header>.h"; a library thus sees its own folder and the folders of the libraries it
# links, and a header of any other layer is not found.
#
# With HEADERS, <folder> is a directory of links to those headers alone: for two libraries that
# share one source folder, so that each still exports only its own headers.
#
#   tarvik_export_headers(tarvik_link link)
#   tarvik_export_headers(tarvik_text protocol HEADERS core_error.h int_convert.h)
function(tarvik_export_headers target folder)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "HEADERS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarvik_export_headers(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "tarvik_export_headers: ${target} is no target")
  endif()
  set(source ${PROJECT_SOURCE_DIR}/src/${folder})
  if(NOT IS_DIRECTORY ${source})
    message(FATAL_ERROR "tarvik_export_headers(${target}): no folder ${source}")
  endif()

  set(root ${CMAKE_BINARY_DIR}/include/${target})
  # Made anew at every configure, so a header taken off the list leaves no link behind. Removing
  # a link never removes what it points to.
  file(REMOVE_RECURSE ${root})
  if(ARG_HEADERS)
    foreach(header IN LISTS ARG_HEADERS)
      if(NOT EXISTS ${source}/${header})
        message(FATAL_ERROR "tarvik_export_headers(${target}): no header ${source}/${header}")
      endif()
      cmake_path(GET header PARENT_PATH subfolder)
      file(MAKE_DIRECTORY ${root}/${folder}/${subfolder})
      file(CREATE_LINK ${source}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endforeach()
  else()
    cmake_path(GET folder PARENT_PATH parent)
    file(MAKE_DIRECTORY ${root}/${parent})
    file(CREATE_LINK ${source} ${root}/${folder} SYMBOLIC)
  endif()

  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
