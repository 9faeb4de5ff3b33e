# Upload driver for bench/tftp_bench.sh: one file to a TFTP server with our client.
add_executable(tftp_put ${CMAKE_CURRENT_LIST_DIR}/tftp_put.cpp)
target_link_libraries(tftp_put PRIVATE vantorel_core)
