# The tests of the engine and of what sits on it (the editor's instance,
# Denoiser), built by the native tree and again by the 32-bit Windows
# tree, where they run under Wine against the module's own engine build.
set(tavik_engine_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/engine/frame_memory_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/frame_procedure_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/frame_threads_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/editor/lifecycle_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/luma_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/margin_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/denoiser/denoiser_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/reference_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/reference_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/editor/saved_settings_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/spatial_pass_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/temporal_pass_test.cpp)
# The reference model's exponential: MPFR where the tree has it; the 32-bit
# Windows tree has none and takes the engine's, which the native checks hold
# to MPFR (and exponential_sample checks there through the native verifier).
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  list(APPEND tavik_engine_test_sources ${CMAKE_CURRENT_LIST_DIR}/engine/exponential_oracle_engine.cpp)
endif()
set(tavik_kernel_test_sources ${CMAKE_CURRENT_LIST_DIR}/engine/kernel_sets_test.cpp)
set(tavik_exponential_sample_source ${CMAKE_CURRENT_LIST_DIR}/engine/exponential_sample.cpp)
