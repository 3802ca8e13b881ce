# vvc_windows_resources(TARGET DESCRIPTION EXECUTION_LEVEL): a Windows program's icon,
# version resource and application manifest (src/app/application.rc.in and
# application.manifest.in), with the rights it asks for when it starts: asInvoker
# or requireAdministrator.
set(VVC_APP_SOURCE_DIR "${PROJECT_SOURCE_DIR}/src/app")
function(vvc_windows_resources target description level)
  set(VVC_EXE_NAME "${target}")
  set(VVC_FILE_DESCRIPTION "${description}")
  set(VVC_EXECUTION_LEVEL "${level}")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}-resources")
  set(VVC_MANIFEST "${dir}/${target}.exe.manifest")
  configure_file("${VVC_APP_SOURCE_DIR}/application.manifest.in" "${VVC_MANIFEST}" @ONLY)
  configure_file("${VVC_APP_SOURCE_DIR}/application.rc.in" "${dir}/${target}.rc" @ONLY)
  target_sources(${target} PRIVATE "${dir}/${target}.rc")
  # windres reads the manifest and the icon while it compiles the .rc: rebuild on a change.
  set_source_files_properties("${dir}/${target}.rc" PROPERTIES
    OBJECT_DEPENDS "${VVC_MANIFEST};${VVC_APP_SOURCE_DIR}/varnook-client.ico")
endfunction()
