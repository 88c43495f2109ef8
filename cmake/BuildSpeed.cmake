# What keeps a cold build cheap, applied to every target once all exist
# (nimbrella_tune_build), so a new library, test or benchmark needs nothing here:
# - test code (targets linking nimbrella_testsupport) compiles at -Og: it is
#   mostly GoogleTest macros, on which -O2 spends a third of the build's time;
#   the program's code it tests keeps the build type's optimisation;
# - benchmarks (executables named bench_*) are built by the target "benchmarks"
#   or by name, not by default: ctest never runs them.
# Precompiled headers were measured and left out: GCC's are ~200 MB, and
# mapping one into every compiler process cost more than it saved.

function(nimbrella_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    nimbrella_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(nimbrella_tune_build)
  nimbrella_collect_targets(${PROJECT_SOURCE_DIR} targets)
  add_custom_target(benchmarks)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND target MATCHES "^bench_")
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
      add_dependencies(benchmarks ${target})
    endif()
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      get_target_property(libs ${target} LINK_LIBRARIES)
      if(target STREQUAL "nimbrella_testsupport" OR libs MATCHES "(^|;)nimbrella_testsupport(;|$)")
        target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Og>)
      endif()
    endif()
  endforeach()
endfunction()
