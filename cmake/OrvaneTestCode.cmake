# Test code: the test programs and the support libraries they share, that
# is every target that links GoogleTest. They are built for every change
# and run once, so they are compiled for a quick build rather than for speed
# (ORVANE_TEST_CODE_OPTIMIZATION) and linked with a faster linker where one
# is installed. What they test, the product's libraries and programs, are
# compiled exactly as the build type says, so the tests exercise the same
# machine code that ships; the same holds for the code the benchmarks
# measure.
include_guard(GLOBAL)
include(CheckLinkerFlag)

# -Og keeps the optimisations that cost little to compile (a test still runs
# at a usual speed and with the optimiser's warnings) and drops the costly
# ones; "-O2" builds the test code like the product.
set(ORVANE_TEST_CODE_OPTIMIZATION "-Og" CACHE STRING
  "Optimisation of test programs and their support libraries in builds other than Debug")
# LLVM's linker takes a fraction of the time of the default one for the
# test programs, each of which links most of the product's libraries.
set(ORVANE_TEST_CODE_LINKER "lld" CACHE STRING
  "Linker of test programs when the compiler can use it (empty: the default)")
if(ORVANE_TEST_CODE_LINKER)
  check_linker_flag(CXX "-fuse-ld=${ORVANE_TEST_CODE_LINKER}" ORVANE_TEST_CODE_LINKER_WORKS)
endif()

# Test sources are compiled a few at a time as one translation unit: the
# precompiled headers, the instantiations of GoogleTest's, Qt's and the
# standard library's templates and the inline code of the product's headers
# that they all use are then compiled once per batch rather than once per
# source. Their file-local helpers therefore have names distinct within
# their target. Off, every source is compiled alone, which also checks that
# each includes what it uses.
option(ORVANE_TEST_CODE_UNITY "Compile test sources in batches, each batch as one translation unit" ON)
# Larger batches save a little more processor time but leave fewer compiles
# to run side by side, and a change to one source recompiles its batch.
set(ORVANE_TEST_CODE_UNITY_BATCH_SIZE "8" CACHE STRING
  "How many sources of a test target are compiled together at most")

# Every library and program target defined below dir, in the order the
# folders were added (the precompiled headers' holders excluded).
function(orvane_build_targets dir out)
  set(found "")
  get_directory_property(targets DIRECTORY "${dir}" BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       AND NOT target MATCHES "^OrvanePrecompiled")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_directory_property(subdirectories DIRECTORY "${dir}" SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    orvane_build_targets("${subdirectory}" below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# What target takes in from what it links: whether Qt and GoogleTest are
# among it, and whether something brings -pthread or _REENTRANT (or might:
# a folder's own imported target). Only usage requirements count, so what a
# linked library links privately ($<LINK_ONLY:...>) is not followed.
function(orvane_target_usage target out_qt out_gtest out_pthread)
  set(qt FALSE)
  set(gtest FALSE)
  set(pthread FALSE)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options MATCHES "-pthread")
    set(pthread TRUE)
  endif()
  get_target_property(pending ${target} LINK_LIBRARIES)
  if(NOT pending)
    set(pending "")
  endif()
  set(seen "")
  while(pending)
    list(POP_FRONT pending item)
    if(item MATCHES "\\$<" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${item}")
    if(item MATCHES "^Qt6?::")
      set(qt TRUE)
    elseif(item MATCHES "^GTest::")
      set(gtest TRUE)
    endif()
    if(NOT TARGET "${item}")
      # An imported target of a folder's own (pkg_check_modules makes those)
      # cannot be looked into from here: what it brings is unknown.
      if(item MATCHES "::")
        set(pthread TRUE)
      endif()
      continue()
    endif()
    foreach(property INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_DEFINITIONS)
      get_target_property(values "${item}" ${property})
      if(values MATCHES "-pthread|_REENTRANT")
        set(pthread TRUE)
      endif()
    endforeach()
    get_target_property(next "${item}" INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND pending ${next})
    endif()
  endwhile()
  set(${out_qt} ${qt} PARENT_SCOPE)
  set(${out_gtest} ${gtest} PARENT_SCOPE)
  set(${out_pthread} ${pthread} PARENT_SCOPE)
endfunction()

# The compile options of test code; the holders of the test code's compiled
# headers take the same, as a compiled header serves only a compile with
# the options it was made with.
function(orvane_test_code_compile_options target)
  target_compile_options(${target} PRIVATE
    $<$<NOT:$<CONFIG:Debug>>:${ORVANE_TEST_CODE_OPTIMIZATION}>)
endfunction()

# Gives every target below dir that links GoogleTest the test code's
# compile options and batches, and its executables and shared libraries the
# test code's linker.
function(orvane_build_test_code dir)
  orvane_build_targets("${dir}" targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    orvane_target_usage(${target} qt gtest pthread)
    if(NOT gtest)
      continue()
    endif()
    orvane_test_code_compile_options(${target})
    if(ORVANE_TEST_CODE_UNITY)
      set_target_properties(${target} PROPERTIES
        UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE "${ORVANE_TEST_CODE_UNITY_BATCH_SIZE}")
      # GCC takes every source of a batch but the batch file itself for a
      # header, and warns of a class there whose base is file-local (each
      # TEST_F on a fixture in an anonymous namespace), as two sources that
      # included such a header would each define it differently. A test
      # source is compiled in one batch only, so that cannot happen.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    if(ORVANE_TEST_CODE_LINKER_WORKS AND type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      target_link_options(${target} PRIVATE "-fuse-ld=${ORVANE_TEST_CODE_LINKER}")
    endif()
  endforeach()
endfunction()
