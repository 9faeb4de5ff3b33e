# Driver of bench/rollout_bench.sh: the Roll Out Firmware window's GUI thread during a rollout.
if(VANTOREL_BUILD_GUI)
  add_executable(rollout_window_bench ${CMAKE_CURRENT_LIST_DIR}/rollout_window_bench.cpp)
  target_link_libraries(rollout_window_bench PRIVATE vantorel_gui)
endif()
