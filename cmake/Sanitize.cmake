# ROLLAGRAM_SANITIZE=address|thread instruments everything built here (libraries, tests, tools).
#   address: AddressSanitizer + UndefinedBehaviorSanitizer, undefined behaviour is fatal.
#   thread:  ThreadSanitizer.
set(ROLLAGRAM_SANITIZE "" CACHE STRING "Sanitizer build: address (ASan+UBSan) or thread (TSan); empty for none")
set_property(CACHE ROLLAGRAM_SANITIZE PROPERTY STRINGS "" address thread)

if(ROLLAGRAM_SANITIZE STREQUAL "address")
  set(_rollagram_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(ROLLAGRAM_SANITIZE STREQUAL "thread")
  set(_rollagram_sanitize_flags -fsanitize=thread)
elseif(NOT ROLLAGRAM_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ROLLAGRAM_SANITIZE must be address, thread or empty, not '${ROLLAGRAM_SANITIZE}'")
endif()

if(_rollagram_sanitize_flags)
  add_compile_options(${_rollagram_sanitize_flags} -fno-omit-frame-pointer)
  add_link_options(${_rollagram_sanitize_flags})
endif()

# ROLLAGRAM_FUZZ=ON (clang only): coverage instrumentation for libFuzzer everywhere; fuzz/ adds the fuzzers.
option(ROLLAGRAM_FUZZ "Build the libFuzzer targets in fuzz/ (clang)" OFF)
if(ROLLAGRAM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ROLLAGRAM_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
