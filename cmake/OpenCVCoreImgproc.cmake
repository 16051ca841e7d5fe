# OpenCV core + imgproc only. Debian ships the CMake package config only with the full
# libopencv-dev meta package (every module); we need two modules, so import them directly.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_path(OPENCV_ARCH_INCLUDE_DIR opencv2/cvconfig.h
  PATHS /usr/include/${CMAKE_LIBRARY_ARCHITECTURE} PATH_SUFFIXES opencv4)
find_library(OPENCV_CORE_LIBRARY opencv_core REQUIRED)
find_library(OPENCV_IMGPROC_LIBRARY opencv_imgproc REQUIRED)

set(_opencv_includes ${OPENCV_INCLUDE_DIR})
if(OPENCV_ARCH_INCLUDE_DIR)
  list(APPEND _opencv_includes ${OPENCV_ARCH_INCLUDE_DIR})
endif()

add_library(opencv_core UNKNOWN IMPORTED GLOBAL)
set_target_properties(opencv_core PROPERTIES
  IMPORTED_LOCATION ${OPENCV_CORE_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES "${_opencv_includes}")
add_library(opencv_imgproc UNKNOWN IMPORTED GLOBAL)
set_target_properties(opencv_imgproc PROPERTIES
  IMPORTED_LOCATION ${OPENCV_IMGPROC_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES "${_opencv_includes}"
  INTERFACE_LINK_LIBRARIES opencv_core)
# The names the rest of the build uses.
set(OpenCV_LIBS opencv_core opencv_imgproc)
