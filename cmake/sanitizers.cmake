# Sanitizer builds, chosen with -DVANTOREL_SANITIZE=...:
#   address  AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer; any
#            undefined behaviour ends the program like a memory error does
#   thread   ThreadSanitizer
# Use a build directory of its own; scripts/test-sanitized.sh configures build-asan or
# build-tsan, sets the run-time options and points them at the suppressions of third-party
# noise in tests/sanitizers/.
set(VANTOREL_SANITIZE "" CACHE STRING "Sanitizers to build with: address (ASan+UBSan), thread (TSan) or empty")
set_property(CACHE VANTOREL_SANITIZE PROPERTY STRINGS "" address thread)
if(VANTOREL_FUZZ AND VANTOREL_SANITIZE STREQUAL "")
  set(VANTOREL_SANITIZE address)
endif()

if(VANTOREL_SANITIZE STREQUAL "address")
  set(_vantorel_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
elseif(VANTOREL_SANITIZE STREQUAL "thread")
  set(_vantorel_sanitize_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT VANTOREL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VANTOREL_SANITIZE must be address, thread or empty, not '${VANTOREL_SANITIZE}'")
endif()

if(_vantorel_sanitize_flags)
  add_compile_options(${_vantorel_sanitize_flags})
  add_link_options(${_vantorel_sanitize_flags})
endif()

# The libFuzzer build (fuzz/run_fuzz.sh): everything gets the fuzzer's coverage
# instrumentation and, unless chosen otherwise, AddressSanitizer and UBSan.
if(VANTOREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VANTOREL_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
