# Load generator for bench/devsim_bench.sh.
add_executable(devsim_load ${CMAKE_CURRENT_LIST_DIR}/devsim_load.cpp)
target_link_libraries(devsim_load PRIVATE vantorel_core)
