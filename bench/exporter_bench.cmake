# HTTP load for bench/exporter_bench.sh (vantorel-exporter beside prometheus-snmp-exporter).
find_package(Threads REQUIRED)
add_executable(exporter_load ${CMAKE_CURRENT_LIST_DIR}/exporter_load.cpp)
target_link_libraries(exporter_load PRIVATE Threads::Threads)
