# Flags every target of the project compiles with.
#
# Results must be bit-exact across builds: the 16.16 maths and the float
# paths that feed it may not be contracted into fused multiply-adds, and
# fast-math is never allowed.
add_library(zt_options INTERFACE)
target_compile_options(zt_options INTERFACE
  -Wall -Wextra
  -ffp-contract=off
  -fno-fast-math
)

if(ZT_SANITIZE AND ZT_TSAN)
  message(FATAL_ERROR "ZT_SANITIZE and ZT_TSAN exclude each other: build two trees.")
endif()
# ThreadSanitizer: the tree in which the tests where threads meet run.
if(ZT_TSAN)
  target_compile_options(zt_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(zt_options INTERFACE -fsanitize=thread)
endif()

if(ZT_SANITIZE)
  target_compile_options(zt_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(zt_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# Adds one subsystem target: every .cpp of the folder and its sub-folders,
# the folder itself (only) on the include path, the project's flags. Usage:
#   zt_add_subsystem(NAME <target> [DEPS <targets...>] [EXCLUDE <sub-folders...>])
# A sub-folder named by EXCLUDE is a target of its own (its CMakeLists.txt
# says which); its sources stay out of this one.
function(zt_add_subsystem)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;SYSTEM_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  if(sources)
    add_library(${ARG_NAME} STATIC ${sources})
    target_include_directories(${ARG_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} PUBLIC zt_options ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
  else()
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} INTERFACE zt_options ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY ZT_SUBSYSTEM_TARGETS ${ARG_NAME})
  # The folder, then the sources the target ends up with, for
  # scripts/check-subsystem-sources.sh: a .cpp under the folder that is not
  # in the target would otherwise go uncompiled without a word.
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/zt-subsystem-sources/${ARG_NAME}.txt
       CONTENT "${CMAKE_CURRENT_SOURCE_DIR}\n$<JOIN:$<TARGET_PROPERTY:${ARG_NAME},SOURCES>,\n>\n")
endfunction()
