# What `cmake --install` puts where: the command line, the frei0r plug-in
# and the OBS Studio module where their hosts look, the manual page, the
# documents, and the descriptions that Kdenlive and Shotcut need before they
# show the filter.
include(GNUInstallDirs)

set(TAVIK_DOC_INSTALL_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/tavik-denoiser")
# Two components, packaged apart: the OBS Studio module needs libobs, which no
# one who wants only the command line or the frei0r plug-in should install.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME main)

install(TARGETS tavik-denoise RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tavik_denoiser LIBRARY DESTINATION ${TAVIK_FREI0R_INSTALL_DIR})
install(TARGETS tavik_obs_plugin LIBRARY DESTINATION ${TAVIK_OBS_INSTALL_DIR} COMPONENT obs)
install(DIRECTORY ${TAVIK_OBS_DATA_DIR}/ DESTINATION ${TAVIK_OBS_DATA_INSTALL_DIR} COMPONENT obs)

# The manual page is written from the program's own --help and --version, so
# the two cannot drift apart.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(tavik_manual_page ${PROJECT_BINARY_DIR}/tavik-denoise.1)
add_custom_command(
  OUTPUT ${tavik_manual_page}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make_manpage.py
          $<TARGET_FILE:tavik-denoise> "${PROJECT_DESCRIPTION}" ${PROJECT_VERSION}
          ${tavik_manual_page}
  DEPENDS tavik-denoise ${PROJECT_SOURCE_DIR}/tools/make_manpage.py
  COMMENT "Writing tavik-denoise.1 from tavik-denoise --help")
add_custom_target(tavik_manual_page ALL DEPENDS ${tavik_manual_page})
install(FILES ${tavik_manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${TAVIK_DOC_INSTALL_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${TAVIK_DOC_INSTALL_DIR}/docs
        FILES_MATCHING PATTERN "*.png")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/share/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR})
