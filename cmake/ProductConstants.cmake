# The product's shared constants (platform/product_constants.h.in), generated so that the
# version text has one source: the project version here plus the suffix below. Every
# deliverable links vantrel_product_constants to include "platform/product_constants.h".
set(VANTREL_VERSION_SUFFIX "windows-clean-server-ui" CACHE STRING "Text after the project version in the application version")
set(VANTREL_APP_VERSION "${PROJECT_VERSION}-${VANTREL_VERSION_SUFFIX}")
configure_file("${PROJECT_SOURCE_DIR}/platform/product_constants.h.in"
  "${CMAKE_BINARY_DIR}/generated/platform/product_constants.h" @ONLY)
add_library(vantrel_product_constants INTERFACE)
target_include_directories(vantrel_product_constants INTERFACE "${CMAKE_BINARY_DIR}/generated")
