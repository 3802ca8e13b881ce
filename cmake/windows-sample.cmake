# The sample client installation for a Windows machine, assembled into bin/client
# beside the programs (where SampleInstallationDir finds it): the files of client/
# with the batch file stand-ins and the GUI replaced by their Windows forms from
# client/windows/ (cmd batch files, a real openvpn-gui.exe). Only tests and the desktop
# check lay it, onto a throwaway Wine machine; it is not installed.
add_executable(vvc_sample_openvpn_gui ${PROJECT_SOURCE_DIR}/client/windows/openvpn-gui.cpp)
set_target_properties(vvc_sample_openvpn_gui PROPERTIES OUTPUT_NAME openvpn-gui
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/sample-gui)

set(vvc_sample_out ${CMAKE_BINARY_DIR}/bin/client)
file(GLOB_RECURSE vvc_sample_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/client/*)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/sample.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${vvc_sample_out}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vvc_sample_out}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/client/drive_c ${vvc_sample_out}/drive_c
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/client/registry.reg ${vvc_sample_out}/registry.reg
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/client/windows/drive_c ${vvc_sample_out}/drive_c
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vvc_sample_openvpn_gui>
          "${vvc_sample_out}/drive_c/Program Files/OpenVPN/bin/openvpn-gui.exe"
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/sample.stamp
  DEPENDS ${vvc_sample_files} vvc_sample_openvpn_gui
  COMMENT "Assembling the sample client installation for Windows"
  VERBATIM)
add_custom_target(vvc_windows_sample ALL DEPENDS ${CMAKE_BINARY_DIR}/sample.stamp)
