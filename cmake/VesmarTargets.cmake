# Shared compile settings for every Vesmar target.
function(vesmar_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
endfunction()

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
