# Placement of deliverables inside the bundle at build/Orvane/.

# orvane_bundle_executable(target DESTINATION <dir relative to the bundle>)
# Puts an executable into the bundle with an rpath that finds the bundle's lib/.
function(orvane_bundle_executable target)
  cmake_parse_arguments(ARG "" "DESTINATION" "" ${ARGN})
  set(dest "${ORVANE_BUNDLE_DIR}/${ARG_DESTINATION}")
  file(RELATIVE_PATH to_lib "${dest}" "${ORVANE_BUNDLE_LIB}")
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${dest}"
    INSTALL_RPATH "$ORIGIN/${to_lib}")
  install(TARGETS ${target} RUNTIME DESTINATION "Orvane/${ARG_DESTINATION}")
  set_property(GLOBAL APPEND PROPERTY ORVANE_BUNDLE_TARGETS ${target})
endfunction()

# orvane_bundle_library(target): a shared library of the bundle's lib/.
function(orvane_bundle_library target)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${ORVANE_BUNDLE_LIB}"
    INSTALL_RPATH "$ORIGIN")
  # Executable, as the linker makes it in the built bundle: the signed
  # manifest records every file's mode, so both bundles must agree.
  install(TARGETS ${target} LIBRARY DESTINATION "Orvane/lib"
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                WORLD_READ WORLD_EXECUTE)
  set_property(GLOBAL APPEND PROPERTY ORVANE_BUNDLE_TARGETS ${target})
endfunction()

# orvane_bundle_files(DESTINATION <dir> FILES <files...>): copies resource
# files into the bundle at build time, keeping their modes.
function(orvane_bundle_files)
  cmake_parse_arguments(ARG "" "DESTINATION;TARGET" "FILES" ${ARGN})
  set(outputs)
  foreach(file ${ARG_FILES})
    get_filename_component(name "${file}" NAME)
    get_filename_component(abs "${file}" ABSOLUTE)
    set(out "${ORVANE_BUNDLE_DIR}/${ARG_DESTINATION}/${name}")
    add_custom_command(OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${ORVANE_BUNDLE_DIR}/${ARG_DESTINATION}"
      COMMAND ${CMAKE_COMMAND} -E copy "${abs}" "${out}"
      DEPENDS "${abs}" VERBATIM)
    list(APPEND outputs "${out}")
  endforeach()
  add_custom_target(${ARG_TARGET} ALL DEPENDS ${outputs})
  set_property(GLOBAL APPEND PROPERTY ORVANE_BUNDLE_TARGETS ${ARG_TARGET})
  install(FILES ${ARG_FILES} DESTINATION "Orvane/${ARG_DESTINATION}")
endfunction()

install(FILES "${ORVANE_BUNDLE_DIR}/Info.json" DESTINATION Orvane)
