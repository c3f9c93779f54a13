# The CMake package of an installed libanpr:
#
#   find_package(anpr REQUIRED)
#   target_link_libraries(my_client PRIVATE anpr::anpr)
#
# anpr::anpr is the shared library with the include directory of anpr.h,
# anpr_memory.h and anpr_dib.h.  The library carries its own dependencies,
# so a client needs nothing else.
include("${CMAKE_CURRENT_LIST_DIR}/anpr-targets.cmake")
