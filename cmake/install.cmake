# What `cmake --install` puts where: the command line, the frei0r plug-in
# and the OBS Studio module where their hosts look, the manual page, the
# documents, and the descriptions that Kdenlive and Shotcut need before they
# show the filter.
include(GNUInstallDirs)

# MLT, GStreamer and FFmpeg look in <prefix>/lib/frei0r-1 (on Debian
# /usr/lib/frei0r-1 and /usr/local/lib/frei0r-1), never in a multiarch folder.
set(TAVIK_FREI0R_INSTALL_DIR "lib/frei0r-1"
    CACHE STRING "Folder of the frei0r plug-in, relative to the prefix")
# Debian's OBS Studio loads modules from <prefix>/lib/<multiarch>/obs-plugins
# and their data from <prefix>/share/obs/obs-plugins/<module>, for /usr only
# (its compiled-in prefix); the multiarch folder whatever the prefix, so that
# the package, made from a tree configured for /usr/local, has it too.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(tavik_obs_libdir "lib/${CMAKE_LIBRARY_ARCHITECTURE}/obs-plugins")
else()
  set(tavik_obs_libdir "lib/obs-plugins")
endif()
set(TAVIK_OBS_INSTALL_DIR "${tavik_obs_libdir}"
    CACHE STRING "Folder of the OBS Studio module, relative to the prefix")
set(TAVIK_OBS_DATA_INSTALL_DIR "${CMAKE_INSTALL_DATAROOTDIR}/obs/obs-plugins/tavik-denoiser"
    CACHE STRING "Folder of the OBS Studio module's data, relative to the prefix")
set(TAVIK_DOC_INSTALL_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/tavik-denoiser")

install(TARGETS tavik-denoise RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tavik_denoiser LIBRARY DESTINATION ${TAVIK_FREI0R_INSTALL_DIR})
install(TARGETS tavik_obs_plugin LIBRARY DESTINATION ${TAVIK_OBS_INSTALL_DIR})
install(DIRECTORY ${TAVIK_OBS_DATA_DIR}/ DESTINATION ${TAVIK_OBS_DATA_INSTALL_DIR})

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
