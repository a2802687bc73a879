# Fails the module's build when its link needed the C runtime's start-up
# work that the module's own entry (src/app/win32/gui_main.cpp) leaves out:
# a reference to data in a system library without an import declaration is
# patched by that start-up code (a "pseudo relocation"; a global's destructor
# registered with atexit was one). Without it the module would jump into its
# import table at the first such use.
file(STRINGS "${MAP}" lines REGEX "__rt_psrelocs_size = ")
foreach(line IN LISTS lines)
  if(line MATCHES "^ *0x0*[1-9a-fA-F][0-9a-fA-F]* +__rt_psrelocs_size")
    message(FATAL_ERROR "${MAP}: the module needs runtime pseudo relocations (see check_module_map.cmake)")
  endif()
endforeach()
