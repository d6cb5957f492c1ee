# wmfslice.dll with MinGW: no C or C++ runtime, so that the global-heap
# functions of kernel32 are the DLL's only imports. The memory functions the
# compiler and the core call come from src/platform/memory_functions.cpp, the
# arithmetic helpers (64-bit division, stack probes) from the static libgcc,
# and DllMain itself is the entry point, as there is no runtime to start.
set(WMFSLICE_MEMORY_FUNCTIONS ${PROJECT_SOURCE_DIR}/src/platform/memory_functions.cpp)
target_sources(wmfslice PRIVATE ${WMFSLICE_MEMORY_FUNCTIONS})
# The loops there must stay loops, not calls to themselves.
set_source_files_properties(${WMFSLICE_MEMORY_FUNCTIONS} PROPERTIES
                            COMPILE_OPTIONS "-fno-builtin;-fno-tree-loop-distribute-patterns")
target_compile_options(wmfslice PRIVATE -fno-stack-protector -fno-asynchronous-unwind-tables)
target_link_options(wmfslice PRIVATE -nostdlib -static-libgcc -Wl,--entry,_DllMain@12
                    -Wl,--no-insert-timestamp)
target_link_libraries(wmfslice PRIVATE kernel32 gcc)
set_target_properties(wmfslice PROPERTIES PREFIX "" RUNTIME_OUTPUT_NAME wmfslice)
