# Fails unless the changelog's latest entry and the latest AppStream release are VERSION.
#   cmake -DVERSION=x.y.z -DCHANGELOG=changelog -DMETAINFO=file.metainfo.xml -P CheckVersions.cmake
file(STRINGS "${CHANGELOG}" first LIMIT_COUNT 1)
if(NOT first MATCHES "^tolvessa \\(([^)]+)\\) ")
  message(FATAL_ERROR "${CHANGELOG}: the first line is not 'tolvessa (VERSION) ...': ${first}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG}: the latest entry is ${CMAKE_MATCH_1}, the project ${VERSION}")
endif()

file(READ "${METAINFO}" metainfo)
if(NOT metainfo MATCHES "<release version=\"([^\"]+)\"")
  message(FATAL_ERROR "${METAINFO}: no <release version=...>")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${METAINFO}: the latest release is ${CMAKE_MATCH_1}, the project ${VERSION}")
endif()
