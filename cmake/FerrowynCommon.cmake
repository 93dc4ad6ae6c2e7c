# Settings every Ferrowyn target shares: language level, warnings, sanitizers.
add_library(ferrowyn_common INTERFACE)
target_compile_features(ferrowyn_common INTERFACE cxx_std_20)
target_compile_options(ferrowyn_common INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
  -Wimplicit-fallthrough
  $<$<BOOL:${FERROWYN_WERROR}>:-Werror>
)
# GCC 12's -Wrestrict misfires at -O3 on std::string assignments and concatenations with
# literals (a known false positive of that release); optimised builds would otherwise fail with
# warnings as errors.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(ferrowyn_common INTERFACE $<$<CONFIG:Release,RelWithDebInfo>:-Wno-restrict>)
endif()
if(FERROWYN_SANITIZE)
  target_compile_options(ferrowyn_common INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(ferrowyn_common INTERFACE -fsanitize=address,undefined)
endif()
