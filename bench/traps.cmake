# Programs of bench/traps_bench.sh (trap intake against snmptrapd) and of
# bench/traps_view_bench.sh (one new trap while the trap view's model holds 100 000 lines).
add_executable(traps_sender ${CMAKE_CURRENT_LIST_DIR}/traps_sender.cpp)
target_link_libraries(traps_sender PRIVATE vantorel_core)
if(TARGET Qt6::Widgets)
  add_executable(traps_view_bench ${CMAKE_CURRENT_LIST_DIR}/traps_view_bench.cpp)
  target_link_libraries(traps_view_bench PRIVATE vantorel_core Qt6::Widgets)
endif()
