# The engine's tests, built by the native tree and again by the 32-bit Windows
# tree, where they run under Wine against the module's own engine build.
set(tavik_engine_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/frame_procedure_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_threads_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lifecycle_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/luma_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/margin_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/denoiser_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reference_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reference_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saved_settings_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spatial_pass_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/temporal_pass_test.cpp)
# The reference model's exponential: MPFR where the tree has it; the 32-bit
# Windows tree has none and takes the engine's, which the native checks hold
# to MPFR (and exponential_sample checks there through the native verifier).
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  list(APPEND tavik_engine_test_sources ${CMAKE_CURRENT_LIST_DIR}/exponential_oracle_engine.cpp)
endif()
set(tavik_kernel_test_sources ${CMAKE_CURRENT_LIST_DIR}/kernel_sets_test.cpp)
set(tavik_exponential_sample_source ${CMAKE_CURRENT_LIST_DIR}/exponential_sample.cpp)
