# Product code, the libraries and programs that ship with the benchmarks and
# fuzzers built on them, is compiled a few sources at a time as one
# translation unit, as the test code is: most of a source's compile time
# goes into the same Qt, QCoro, JSON and standard headers and the templates
# they instantiate, and a batch compiles those once. Their file-local
# helpers therefore have names distinct within their target; a target or a
# source that cannot share a batch says so itself (UNITY_BUILD OFF,
# SKIP_UNITY_BUILD_INCLUSION). Off, every source is compiled alone, which
# also checks that each includes what it uses.
include_guard(GLOBAL)

option(ORVANE_PRODUCT_CODE_UNITY "Compile product sources in batches, each batch as one translation unit" ON)
set(ORVANE_PRODUCT_CODE_UNITY_BATCH_SIZE "8" CACHE STRING
  "How many sources of a product target are compiled together at most")

# Batches every C++ target below dir that does not link GoogleTest (the
# test code has batches of its own) and has not chosen for itself.
function(orvane_batch_product_code dir)
  orvane_build_targets("${dir}" targets)
  foreach(target ${targets})
    get_target_property(chosen ${target} UNITY_BUILD)
    if(NOT chosen STREQUAL "chosen-NOTFOUND")
      continue()
    endif()
    orvane_target_usage(${target} qt gtest pthread)
    if(gtest)
      continue()
    endif()
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE "${ORVANE_PRODUCT_CODE_UNITY_BATCH_SIZE}")
    # As for test code: GCC takes the batched sources for headers and warns
    # of a class there whose base is file-local, which one batch per source
    # makes harmless.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endforeach()
endfunction()
