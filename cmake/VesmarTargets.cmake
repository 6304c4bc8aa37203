# Shared compile settings for every Vesmar target.
function(vesmar_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
  if(VESMAR_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
  # Variable-location tracking more than doubles the time GCC takes on the optimised,
  # template-heavy sources; debuggers still get types, lines and most variables without it.
  # It changes no generated code.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-var-tracking-assignments>)
endfunction()

# Precompiled headers: the Qt and standard headers nearly every source reads (through
# QtConcurrent most of QtCore). Compiles that go through ccache skip them, as ccache cannot
# cache a compile that reads one unless its sloppiness allows it; the cache is the faster path.
if(NOT DEFINED CMAKE_DISABLE_PRECOMPILE_HEADERS AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
endif()
set(VESMAR_PCH_STD <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstring> <expected>
  <functional> <map> <memory> <mutex> <optional> <span> <string> <thread> <utility> <variant> <vector>)
set(VESMAR_PCH_QT <QtCore/QtCore> <QtConcurrent/QtConcurrent>)
set(VESMAR_PCH_TESTS <gtest/gtest.h> <gmock/gmock.h> <QtTest/QSignalSpy>)
# Programs compiled with the same flags share one: GCC ignores a header precompiled with
# other definitions, so only targets whose flags match use REUSE_FROM.

# Sources of a library: every .cpp/.h below its folder, so new files need no list edits.
function(vesmar_glob_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A library made of the .cpp files below its folder; an interface library while it has none yet.
function(vesmar_library target dir)
  vesmar_glob_sources(sources ${dir})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    vesmar_glob_sources(all ${dir})
    add_library(${target} STATIC ${all})
    target_include_directories(${target} PUBLIC ${dir})
    vesmar_target_defaults(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${dir})
  endif()
endfunction()
