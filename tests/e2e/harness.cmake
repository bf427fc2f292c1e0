# The e2e_harness library (harness.cpp on libvterm), defined once for the
# end-to-end tests and the terminal benchmarks, whichever comes first.
if(NOT TARGET e2e_harness)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
  add_library(e2e_harness STATIC ${CMAKE_CURRENT_LIST_DIR}/harness.cpp)
  target_include_directories(e2e_harness PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(e2e_harness PUBLIC PkgConfig::VTERM util)
endif()
