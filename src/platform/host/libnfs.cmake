# nfs:// drives are served through libnfs when it is installed; without it the host build still
# builds, and such drives report that this galdo has no NFS support.
option(GALDO_USE_LIBNFS "Serve nfs:// drives through libnfs when it is installed" ON)

set(GALDO_HAVE_LIBNFS OFF)
if(GALDO_USE_LIBNFS)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(LIBNFS IMPORTED_TARGET libnfs)
    if(LIBNFS_FOUND)
      set(GALDO_HAVE_LIBNFS ON)
    endif()
  endif()
endif()

# Tests elsewhere in the tree ask: get_property(have GLOBAL PROPERTY GALDO_HAVE_LIBNFS)
set_property(GLOBAL PROPERTY GALDO_HAVE_LIBNFS ${GALDO_HAVE_LIBNFS})

if(GALDO_HAVE_LIBNFS)
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/nfs_url_backend.cpp
    PROPERTIES COMPILE_DEFINITIONS GALDO_HAVE_LIBNFS=1)
  target_link_libraries(galdo_host_platform PUBLIC PkgConfig::LIBNFS)
  message(STATUS "nfs:// drives: libnfs ${LIBNFS_VERSION}")
else()
  message(STATUS "nfs:// drives: without libnfs")
endif()
