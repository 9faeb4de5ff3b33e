# Driver of bench/monitor_bench.sh: device monitors polling a simulated fleet, charts shown.
if(VANTOREL_BUILD_GUI)
  add_executable(monitor_bench ${CMAKE_CURRENT_LIST_DIR}/monitor_bench.cpp)
  target_link_libraries(monitor_bench PRIVATE vantorel_gui_monitor)
endif()
