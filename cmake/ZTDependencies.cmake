# Finds what the project builds against. Every dependency is a Debian
# package; a missing one stops the configuration with the package to install.
function(zt_require_package found debian_package what)
  if(NOT ${found})
    message(FATAL_ERROR
      "${what} was not found. Install the Debian package '${debian_package}' "
      "(scripts/install-deps.sh installs everything the project needs).")
  endif()
endfunction()

find_package(Threads REQUIRED)

# oneTBB: the task scheduler behind the per-character work of a frame.
find_package(TBB QUIET CONFIG)
zt_require_package(TBB_FOUND libtbb-dev "oneTBB (TBBConfig.cmake)")

# MagickCore 6.9 (ImageMagick's C interface, 16-bit quantum): image files and
# the BGRA resize. Its headers refuse to compile without the quantum and HDRI
# defines that only its pkg-config module carries.
find_package(PkgConfig QUIET)
zt_require_package(PKG_CONFIG_FOUND pkg-config "pkg-config")
pkg_check_modules(MagickCore QUIET IMPORTED_TARGET MagickCore>=6.9)
zt_require_package(MagickCore_FOUND libmagickcore-6.q16-dev "MagickCore 6.9 (pkg-config module MagickCore)")
if(MagickCore_VERSION VERSION_GREATER_EQUAL 7)
  message(FATAL_ERROR
    "MagickCore ${MagickCore_VERSION} was found, but the project builds against MagickCore 6. "
    "Install the Debian package 'libmagickcore-6.q16-dev'.")
endif()

# alsa-lib: the wave-out layer's sound card backend (the virtual device
# needs nothing).
pkg_check_modules(ALSA QUIET IMPORTED_TARGET alsa)
zt_require_package(ALSA_FOUND libasound2-dev "alsa-lib (pkg-config module alsa)")

if(ZT_BUILD_TESTS)
  find_package(GTest QUIET)
  zt_require_package(GTest_FOUND libgtest-dev "GoogleTest")
endif()
if(ZT_BUILD_BENCH)
  find_package(benchmark QUIET)
  zt_require_package(benchmark_FOUND libbenchmark-dev "Google Benchmark")
endif()

# OpenGL 1.1 and GLU from Mesa. OSMesa (Mesa's off-screen interface, drawn by
# llvmpipe) gives the tests and benchmarks a context without a display.
find_path(ZT_GLU_INCLUDE_DIR GL/glu.h)
find_library(ZT_GLU_LIBRARY GLU)
if(ZT_GLU_INCLUDE_DIR AND ZT_GLU_LIBRARY)
  set(ZT_GLU_FOUND TRUE)
endif()
zt_require_package(ZT_GLU_FOUND libglu1-mesa-dev "GLU (GL/glu.h and libGLU)")
add_library(ZT::GLU UNKNOWN IMPORTED)
set_target_properties(ZT::GLU PROPERTIES IMPORTED_LOCATION "${ZT_GLU_LIBRARY}"
                                         INTERFACE_INCLUDE_DIRECTORIES "${ZT_GLU_INCLUDE_DIR}")
# The shared library's GL for GLX hosts (glvnd's libGL). Never linked into a
# test or benchmark: ahead of libOSMesa it turns every call into a no-op.
find_library(ZT_GL_LIBRARY GL)
if(ZT_GL_LIBRARY)
  set(ZT_GL_FOUND TRUE)
endif()
zt_require_package(ZT_GL_FOUND libgl-dev "OpenGL (libGL)")
add_library(ZT::GL UNKNOWN IMPORTED)
set_target_properties(ZT::GL PROPERTIES IMPORTED_LOCATION "${ZT_GL_LIBRARY}")
if(ZT_BUILD_TESTS OR ZT_BUILD_BENCH)
  find_path(ZT_OSMESA_INCLUDE_DIR GL/osmesa.h)
  find_library(ZT_OSMESA_LIBRARY OSMesa)
  if(ZT_OSMESA_INCLUDE_DIR AND ZT_OSMESA_LIBRARY)
    set(ZT_OSMESA_FOUND TRUE)
  endif()
  zt_require_package(ZT_OSMESA_FOUND libosmesa6-dev "OSMesa (GL/osmesa.h and libOSMesa)")
  # libOSMesa carries the GL entry points itself: link it alone, not with libGL.
  add_library(ZT::OSMesa UNKNOWN IMPORTED)
  set_target_properties(ZT::OSMesa PROPERTIES IMPORTED_LOCATION "${ZT_OSMESA_LIBRARY}"
                                              INTERFACE_INCLUDE_DIRECTORIES "${ZT_OSMESA_INCLUDE_DIR}")
endif()
