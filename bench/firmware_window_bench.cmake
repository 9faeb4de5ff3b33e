# Driver of bench/firmware_window_bench.sh: the Upgrade Firmware window's GUI thread during a run.
if(VANTOREL_BUILD_GUI)
  add_executable(firmware_window_bench ${CMAKE_CURRENT_LIST_DIR}/firmware_window_bench.cpp)
  target_link_libraries(firmware_window_bench PRIVATE vantorel_gui)
endif()
