# `cmake --build <folder> --target windows_zip`: Tavik_denoiser-<version>-win32.zip,
# the module and a short text, with Windows line ends, on where to put it.
set(tavik_zip_folder ${PROJECT_BINARY_DIR}/windows-zip)
set(tavik_zip ${PROJECT_BINARY_DIR}/Tavik_denoiser-${PROJECT_VERSION}-win32.zip)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows-readme.txt ${tavik_zip_folder}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
add_custom_command(
  OUTPUT ${tavik_zip}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tavik_module> ${tavik_zip_folder}/
  COMMAND ${CMAKE_COMMAND} -E rm -f ${tavik_zip}
  COMMAND ${CMAKE_COMMAND} -E chdir ${tavik_zip_folder} ${CMAKE_COMMAND} -E tar cf ${tavik_zip}
          --format=zip $<TARGET_FILE_NAME:tavik_module> README.txt
  DEPENDS tavik_module ${tavik_zip_folder}/README.txt
  COMMENT "Packing ${tavik_zip}")
add_custom_target(windows_zip DEPENDS ${tavik_zip})
