# tessarin_include_root(target prefix [headers...]): the include folder of a
# library, made in the build tree with only that library's public headers in
# it, each as "prefix/name.h" (all .h files of the library's folder when none
# are named). A library sees its own root and those of the libraries it
# links, never the source tree as a whole, so an include of a higher layer
# does not compile.
function(tessarin_include_root target prefix)
  set(headers ${ARGN})
  if(NOT headers)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${prefix})
  foreach(header IN LISTS headers)
    get_filename_component(path ${header} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${path} ${root}/${prefix}/${name} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
  # A header's __FILE__ names it as in the source tree ("framework/x.h").
  target_compile_options(${target} INTERFACE -fmacro-prefix-map=${root}/=)
endfunction()
