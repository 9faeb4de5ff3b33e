# Driver of bench/trap_view_bench.sh: the cost of one new trap in a trap view holding a long log.
if(VANTOREL_BUILD_GUI)
  add_executable(trap_view_bench ${CMAKE_CURRENT_LIST_DIR}/trap_view_bench.cpp)
  target_link_libraries(trap_view_bench PRIVATE vantorel_gui)
endif()
