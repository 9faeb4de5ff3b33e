# Driver of bench/fleet_config_bench.sh's second part: a scheduled backup while the hosts view
# polls the fleet.
if(VANTOREL_BUILD_GUI)
  add_executable(fleet_backup_bench ${CMAKE_CURRENT_LIST_DIR}/fleet_backup_bench.cpp)
  target_link_libraries(fleet_backup_bench PRIVATE vantorel_gui)
endif()
