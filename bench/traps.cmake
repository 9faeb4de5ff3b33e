# Program of bench/traps_bench.sh (trap intake against snmptrapd).
add_executable(traps_sender ${CMAKE_CURRENT_LIST_DIR}/traps_sender.cpp)
target_link_libraries(traps_sender PRIVATE vantorel_core)
