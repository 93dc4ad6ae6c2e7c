# Libraries that a program loads at run time (the UI application, the runner's window library).
include(GenerateExportHeader)

# Only what the target marks with <BASE_NAME>_EXPORT (from the generated <base_name>_export.h,
# on the target's include path) is visible outside it: its own code is built with hidden
# visibility, and the symbols of the static libraries linked into it stay private, so that
# copies of those libraries elsewhere in the process never stand in for its own.
function(ferrowyn_export_marked_only target base_name)
  string(TOLOWER "${base_name}" file_base)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  generate_export_header(${target}
    BASE_NAME ${base_name}
    EXPORT_FILE_NAME "${CMAKE_CURRENT_BINARY_DIR}/${file_base}_export.h")
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}")
  target_link_options(${target} PRIVATE "LINKER:--exclude-libs,ALL")
endfunction()
