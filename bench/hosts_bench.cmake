# Driver of bench/hosts_bench.sh: the hosts view discovering and polling a simulator fleet.
if(VANTOREL_BUILD_GUI)
  add_executable(hosts_bench ${CMAKE_CURRENT_LIST_DIR}/hosts_bench.cpp)
  target_link_libraries(hosts_bench PRIVATE vantorel_gui)
endif()
