include_guard(GLOBAL)

# tessarin_idl_stubs(<target> <file.idl>... [INCLUDE <dir>...])
# Runs omniidl -bcxx (with -Wba, so TypeCodes and Any operators are there) on
# each IDL file into the build folder and builds a static library <target>
# of the stubs and skeletons. Users include "<name>.hh".
function(tessarin_idl_stubs target)
  cmake_parse_arguments(ARG "" "" "INCLUDE" ${ARGN})
  find_program(TESSARIN_OMNIIDL omniidl REQUIRED)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_idl)
  file(MAKE_DIRECTORY ${out})
  set(includes -I/usr/share/idl/omniORB)
  foreach(dir IN LISTS ARG_INCLUDE)
    list(APPEND includes -I${dir})
  endforeach()
  set(sources)
  foreach(idl IN LISTS ARG_UNPARSED_ARGUMENTS)
    get_filename_component(abs ${idl} ABSOLUTE)
    get_filename_component(name ${idl} NAME_WE)
    get_filename_component(dir ${abs} DIRECTORY)
    set(generated ${out}/${name}.hh ${out}/${name}SK.cc ${out}/${name}DynSK.cc)
    add_custom_command(
      OUTPUT ${generated}
      COMMAND ${TESSARIN_OMNIIDL} -bcxx -Wba -C ${out} -I${dir} ${includes} ${abs}
      DEPENDS ${abs}
      COMMENT "omniidl -bcxx ${name}.idl"
      VERBATIM)
    list(APPEND sources ${out}/${name}SK.cc ${out}/${name}DynSK.cc)
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} SYSTEM PUBLIC ${out})
  target_link_libraries(${target} PUBLIC PkgConfig::OMNIORB)
  # Generated code: its warnings are not ours to fix.
  target_compile_options(${target} PRIVATE -w)
endfunction()
