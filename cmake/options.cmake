# Every cache option of the build, in one place. The presets in
# CMakePresets.json set these; the rest of the tree only reads them.

# What the tree is built as.
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
option(TAVIK_WERROR "Treat compiler warnings as errors" ON)
option(TAVIK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TAVIK_SANITIZE_THREADS
       "Build the threaded parts and their tests with ThreadSanitizer (instead of the whole tree)" OFF)
option(TAVIK_FUZZ "Build the libFuzzer targets (clang) instead of the front ends" OFF)
option(TAVIK_SCALAR_KERNELS "Build the engine with its plain scalar kernels only" OFF)

# What the Windows module says of itself.
set(TAVIK_MAKER "Tavik Denoiser authors"
    CACHE STRING "Credit line the host shows as the filter's maker")
set(TAVIK_WEB_PAGE_ADDRESS "https://tavik.example/video/denoising/"
    CACHE STRING "Address of the product's web page, opened by the dialog's web button")

# Where the installed and packaged files go.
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
set(TAVIK_PACKAGE_MAINTAINER "Tavik Denoiser authors"
    CACHE STRING "Maintainer field of the Debian package")

# What the Windows tests are built from and compared with.
# Built from googletest's sources: Debian packages no Windows build of it.
set(TAVIK_GOOGLETEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "googletest's source folder, built for the Windows tests")
set(TAVIK_NATIVE_CLI "" CACHE FILEPATH
    "The native build's tavik-denoise, whose output the module's must equal")
