# SQLite for the Windows build: Debian's source package of the version the
# Linux build links, built by scripts/windows-sqlite into the build folder
# (nothing of it is committed), linked statically.
set(NEMTA_SQLITE_DIR ${CMAKE_BINARY_DIR}/third-party/sqlite)
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows-sqlite ${NEMTA_SQLITE_DIR}
  RESULT_VARIABLE sqlite_built)
if(NOT sqlite_built EQUAL 0)
  message(FATAL_ERROR "SQLite for Windows could not be built (scripts/windows-sqlite)")
endif()
add_library(nemta_sqlite3 STATIC IMPORTED)
set_target_properties(nemta_sqlite3 PROPERTIES
  IMPORTED_LOCATION ${NEMTA_SQLITE_DIR}/lib/libsqlite3.a
  INTERFACE_INCLUDE_DIRECTORIES ${NEMTA_SQLITE_DIR}/include)
