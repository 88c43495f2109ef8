# What keeps a cold build cheap, applied to every target once all exist
# (nimbrella_tune_build), so a new library, test or benchmark needs nothing here:
# - unity builds: the sources of each library and test executable are compiled
#   in batches of up to eight from one folder, so the Qt headers (seconds per
#   source) are parsed once per batch. Names local to a source file (anonymous
#   namespace, static) must therefore be unique within their folder. Sources
#   that include C library headers whose macros clash with Qt (X11, GLib, PAM,
#   ...) are compiled on their own, found by their includes; the target
#   property NIMBRELLA_NO_UNITY opts a target out by hand;
# - test code (targets linking nimbrella_testsupport) compiles at -Og: it is
#   mostly GoogleTest macros, on which -O2 spends a third of the build's time;
#   the program's code it tests keeps the build type's optimisation;
# - RelWithDebInfo keeps line tables only (-g1): backtraces and profiles still
#   name file and line, and full debug info cost a quarter of every compile.
#   A Debug build keeps full debug info;
# - benchmarks (executables named bench_*) are built by the target "benchmarks"
#   or by name, not by default: ctest never runs them.
# Precompiled headers were measured and left out: GCC's are ~200 MB, and
# mapping one into every compiler process cost more than it saved.

option(NIMBRELLA_UNITY_BUILD "Compile the sources of each target in batches" ON)

function(nimbrella_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    nimbrella_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Headers of C libraries that define macros such as None, Bool, signals or
# public, which break the Qt headers of sources compiled after them.
set(NIMBRELLA_UNITY_UNSAFE_INCLUDES "^[ \t]*#[ \t]*include[ \t]*<(X11|xcb|glib|gio|libsecret|security|wayland|dbus)/")

function(nimbrella_use_unity_build target)
  get_target_property(opt_out ${target} NIMBRELLA_NO_UNITY)
  if(opt_out)
    return()
  endif()
  # Batches never mix folders: a folder is mostly one person's, so a name
  # clash shows in that person's own build, not only after someone else's
  # sources land beside theirs (the controller gathers every subsystem's).
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A batch includes its sources, so GCC takes each for a header and warns
  # about every test fixture kept in an anonymous namespace.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(folders "")
  foreach(source ${sources})
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    if(NOT EXISTS ${path})
      continue()
    endif()
    file(STRINGS ${path} unsafe REGEX "${NIMBRELLA_UNITY_UNSAFE_INCLUDES}")
    if(unsafe)
      continue()
    endif()
    get_filename_component(folder ${path} DIRECTORY)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${folder})
    string(MAKE_C_IDENTIFIER "${folder}" folder)
    if(NOT DEFINED count_${folder})
      set(count_${folder} 0)
    endif()
    math(EXPR batch "${count_${folder}} / 8")
    math(EXPR count_${folder} "${count_${folder}} + 1")
    set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${folder}_${batch})
  endforeach()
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
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
      target_compile_options(${target} PRIVATE $<$<AND:$<CONFIG:RelWithDebInfo>,$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>>:-g1>)
      get_target_property(libs ${target} LINK_LIBRARIES)
      if(target STREQUAL "nimbrella_testsupport" OR libs MATCHES "(^|;)nimbrella_testsupport(;|$)")
        target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Og>)
      endif()
      if(NIMBRELLA_UNITY_BUILD)
        nimbrella_use_unity_build(${target})
      endif()
    endif()
  endforeach()
endfunction()
