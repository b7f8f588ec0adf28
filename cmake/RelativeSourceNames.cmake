# Source file names in the code (__FILE__, assert texts) relative to the project: "gl/glrender.cpp"
# in a message, never the folder a build was made in. Files generated into a build folder are
# named relative to it (GCC takes the last prefix that matches, so those maps come after ROOT's).
# Only the macros are mapped (-fmacro-prefix-map): the debug information keeps full paths, so gdb
# and the sanitizers' reports still find every source wherever the build was made.
function(orvane_relative_source_names root)
  set(maps -fmacro-prefix-map=${root}/=)
  foreach(folder ${ARGN})
    list(APPEND maps -fmacro-prefix-map=${folder}/=)
  endforeach()
  add_compile_options(${maps})
endfunction()
