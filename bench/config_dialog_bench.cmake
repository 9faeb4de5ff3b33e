# Driver of bench/config_dialog_bench.sh: a configuration dialog against a slow device.
if(VANTOREL_BUILD_GUI)
  add_executable(config_dialog_bench ${CMAKE_CURRENT_LIST_DIR}/config_dialog_bench.cpp)
  target_link_libraries(config_dialog_bench PRIVATE vantorel_gui)
endif()
