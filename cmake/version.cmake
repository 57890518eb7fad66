# The commit the program is built from, for --version and the About box: read again at every build,
# so a build after a new commit names it, and written only when it changed, so that nothing else is
# compiled again. Outside a checkout (a source archive) it is empty and the version stands alone.
set(VISTREL_VERSION_HEADER ${PROJECT_BINARY_DIR}/generated/vistrel_commit.h)
add_custom_target(vistrel_commit
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${VISTREL_VERSION_HEADER}
          -P ${PROJECT_SOURCE_DIR}/cmake/write_commit.cmake
  BYPRODUCTS ${VISTREL_VERSION_HEADER}
  COMMENT "Reading the commit the build is made from"
  VERBATIM)
