# The release version lives in the top-level VERSION file (MAJOR.MINOR.PATCH) and nowhere else:
# version resources, About boxes and the release artefacts all take it from there.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/VERSION)
file(STRINGS ${CMAKE_SOURCE_DIR}/VERSION QUAND_VERSION LIMIT_COUNT 1)
string(STRIP "${QUAND_VERSION}" QUAND_VERSION)
if(NOT QUAND_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "VERSION must hold MAJOR.MINOR.PATCH, not '${QUAND_VERSION}'")
endif()
set(QUAND_VERSION_MAJOR ${CMAKE_MATCH_1})
set(QUAND_VERSION_MINOR ${CMAKE_MATCH_2})
set(QUAND_VERSION_PATCH ${CMAKE_MATCH_3})
# Windows Installer compares only the first three fields and caps them at 255.255.65535.
if(QUAND_VERSION_MAJOR GREATER 255 OR QUAND_VERSION_MINOR GREATER 255 OR QUAND_VERSION_PATCH GREATER 65535)
  message(FATAL_ERROR "VERSION ${QUAND_VERSION} is beyond 255.255.65535")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/QuandVersion.h.in ${CMAKE_BINARY_DIR}/generated/QuandVersion.h @ONLY)
# Every .rc and source file may include "QuandVersion.h".
include_directories(${CMAKE_BINARY_DIR}/generated)
