# `cpack -G DEB` in the build folder: tavik-denoiser_<version>_<arch>.deb with
# everything the install rules put in place under /usr but the OBS Studio
# module, and tavik-denoiser-obs_<version>_<arch>.deb with that module.
# dpkg-shlibdeps finds each one's dependencies: the FFmpeg libraries, libobs
# for the module, and the C and C++ runtimes.

# cpack packs the tree as built (the tests pack it while other tests run);
# it starts no build of its own.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavik-denoiser)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVIK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL main obs)
set(CPACK_DEBIAN_MAIN_PACKAGE_NAME tavik-denoiser)
set(CPACK_DEBIAN_OBS_PACKAGE_NAME tavik-denoiser-obs)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "video denoising filter")
set(CPACK_COMPONENT_MAIN_DESCRIPTION
    "Tavik Denoiser removes noise from video in a temporal and a spatial pass.\n\
It brings the tavik-denoise command line, which denoises video files and raw\n\
frames, and a frei0r plug-in for FFmpeg, MLT (melt, Kdenlive, Shotcut) and\n\
GStreamer, with the descriptions that Kdenlive and Shotcut show it by.")
set(CPACK_COMPONENT_OBS_DESCRIPTION
    "Tavik Denoiser removes noise from video in a temporal and a spatial pass.\n\
This package brings its filter for OBS Studio's webcams, capture cards and\n\
media sources.")
include(CPack)
