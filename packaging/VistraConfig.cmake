# find_package(Vistra CONFIG) for hosts built against an installed Vistra.
#
#   Vistra::Vistra     the host headers (IWebUI.h, the platform's Win32.h,
#                      VistraVersion.h) and the platform library that the
#                      host's message loop and LoadLibraryW need
#   Vistra::duilib     the UI toolkit, for windows of the host's own
#   Vistra_MODULE_FILE the module the host loads by path at run time
#
# The prefix is found from where this file lies (lib/cmake/Vistra), so a
# moved prefix works.
get_filename_component(_vistra_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

set(Vistra_MODULE_FILE "${_vistra_prefix}/lib/vistra/libVistra.so")
set(Vistra_INCLUDE_DIR "${_vistra_prefix}/include/vistra")

foreach(_vistra_file "${Vistra_MODULE_FILE}" "${Vistra_INCLUDE_DIR}/IWebUI.h"
                     "${_vistra_prefix}/lib/libvistraplatform.so"
                     "${_vistra_prefix}/lib/libduilib.so")
  if(NOT EXISTS "${_vistra_file}")
    set(Vistra_FOUND FALSE)
    set(Vistra_NOT_FOUND_MESSAGE "Vistra at ${_vistra_prefix} lacks ${_vistra_file}")
    return()
  endif()
endforeach()

if(NOT TARGET Vistra::platform)
  add_library(Vistra::platform SHARED IMPORTED)
  set_target_properties(Vistra::platform PROPERTIES
    IMPORTED_LOCATION "${_vistra_prefix}/lib/libvistraplatform.so"
    IMPORTED_SONAME "libvistraplatform.so"
    INTERFACE_INCLUDE_DIRECTORIES "${Vistra_INCLUDE_DIR}"
    INTERFACE_COMPILE_FEATURES cxx_std_20)
endif()

if(NOT TARGET Vistra::Vistra)
  add_library(Vistra::Vistra INTERFACE IMPORTED)
  set_target_properties(Vistra::Vistra PROPERTIES INTERFACE_LINK_LIBRARIES Vistra::platform)
endif()

if(NOT TARGET Vistra::duilib)
  add_library(Vistra::duilib SHARED IMPORTED)
  set_target_properties(Vistra::duilib PROPERTIES
    IMPORTED_LOCATION "${_vistra_prefix}/lib/libduilib.so"
    IMPORTED_SONAME "libduilib.so"
    INTERFACE_INCLUDE_DIRECTORIES "${Vistra_INCLUDE_DIR}/duilib"
    INTERFACE_LINK_LIBRARIES Vistra::platform)
endif()

unset(_vistra_file)
unset(_vistra_prefix)
