# What `cmake --install` puts in the prefix: the shared library and its
# links, the headers of its exported interface under include/JTPlayer/, the
# CMake package (JTPlayer::JTPlayer) and a pkg-config module. Nothing else of
# the tree (subsystem archives, tests, benchmarks, examples) is installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The exported interface's include closure, each header with the folder it
# goes to under include/JTPlayer/: the includes between them are written
# relative to these folders. scripts/package-check.sh proves the list is the
# closure, no more and no less, and that each compiles alone.
set(zt_public_headers
  JTPlayerObject/JTPlayerObject.h           .
  JTPlayerObject/JTPlayerExport.h           .
  JTPlayerObject/MemBuffer.h                .
  image/ZTImage.h                           .
  image/ZTImageExport.h                     .
  image/ZTImageFile.h                       .
  image/ZTImageResize.h                     .
  inc/ZTQuon/ZTPointer.h                    .
  inc/ZTQuon/ZTProgress.h                   .
  inc/ZTQuon/ZTResult.h                     .
  inc/ZTTirakSounder/ZTWave.h               .
  inc/ZTTirakSounder/ZTTirakSounderExport.h .
  support/ZTFixed.h                         .
  support/ZTMath.h                          .
  support/ZTVector3.h                       .
  JTPlayerCore/facecore/anim/JTPCAnimRecords.h  anim
  JTPlayerCore/facecore/anim/JTPCComicRecords.h anim
  JTPlayerCore/facecore/model/JTPCControlPoint.h model
  JTPlayerCore/facecore/model/JTPCRecords.h      model
  JTPlayerCore/facecore/raster/JTPCRasterTypes.h raster
  JTPlayerCore/facecore/raster/QD2ImageTypes.h  raster
)
set(zt_include_dest ${CMAKE_INSTALL_INCLUDEDIR}/JTPlayer)
while(zt_public_headers)
  list(POP_FRONT zt_public_headers header folder)
  if(folder STREQUAL ".")
    set(folder "")
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${zt_include_dest}/${folder} COMPONENT Development)
endwhile()

target_include_directories(JTPlayer INTERFACE $<INSTALL_INTERFACE:${zt_include_dest}>)
install(TARGETS JTPlayer EXPORT JTPlayerTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development)

set(zt_cmake_dest ${CMAKE_INSTALL_LIBDIR}/cmake/JTPlayer)
install(EXPORT JTPlayerTargets NAMESPACE JTPlayer:: DESTINATION ${zt_cmake_dest} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/JTPlayerConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/JTPlayerConfig.cmake INSTALL_DESTINATION ${zt_cmake_dest})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/JTPlayerConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/JTPlayerConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/JTPlayerConfigVersion.cmake
        DESTINATION ${zt_cmake_dest} COMPONENT Development)

# pkg-config: the prefix found from the module's own place, so the package
# can be installed into any prefix and moved. The library's own dependencies
# are private: a host of the shared library links none of them.
file(RELATIVE_PATH ZT_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" ZT_PC_TO_PREFIX "${ZT_PC_TO_PREFIX}")
set(ZT_PC_LIBS_PRIVATE "")
foreach(lib IN LISTS MagickCore_LIBRARIES ALSA_LIBRARIES)
  string(APPEND ZT_PC_LIBS_PRIVATE " -l${lib}")
endforeach()
string(APPEND ZT_PC_LIBS_PRIVATE " -ltbb -lGLU -lGL -pthread")
string(STRIP "${ZT_PC_LIBS_PRIVATE}" ZT_PC_LIBS_PRIVATE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/JTPlayer.pc.in ${CMAKE_CURRENT_BINARY_DIR}/JTPlayer.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/JTPlayer.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
