# Programs of bench/events_bench.sh: the station with a large fleet, and the trap storm.
add_executable(events_storm ${CMAKE_CURRENT_LIST_DIR}/events_storm.cpp)
target_link_libraries(events_storm PRIVATE vantorel_core)
if(VANTOREL_BUILD_GUI)
  add_executable(events_bench ${CMAKE_CURRENT_LIST_DIR}/events_bench.cpp)
  target_link_libraries(events_bench PRIVATE vantorel_gui)
endif()
