# Driver of bench/config_bench.sh: the MAC access list page and the requests of a backup.
add_executable(config_bench ${CMAKE_CURRENT_LIST_DIR}/config_bench.cpp)
target_link_libraries(config_bench PRIVATE vantorel_core)
