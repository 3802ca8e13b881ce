# What the Windows installer and the portable zip hold: the program (and the command
# line beside it), the Qt DLLs and plugins it loads, and the licences of what ships.
# `cpack` in the build folder makes both (scripts/package-windows.sh).
set(vvc_qt_dir "${VVC_WINDOWS_DEPS}/qt")
install(TARGETS varnook-client RUNTIME DESTINATION . COMPONENT program)
if(TARGET varnook)
  install(TARGETS varnook RUNTIME DESTINATION . COMPONENT program)
endif()
# Qt's DLLs come with their symbol tables (4 MB each of the large ones): shipped
# stripped, as the programs are.
function(vvc_install_qt_binary file destination)
  install(FILES "${file}" DESTINATION "${destination}" COMPONENT program)
  get_filename_component(name "${file}" NAME)
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${name}\" COMMAND_ERROR_IS_FATAL ANY)"
    COMPONENT program)
endfunction()
foreach(dll ${VVC_QT_RUNTIME_DLLS})
  vvc_install_qt_binary("${vvc_qt_dir}/bin/${dll}" .)
endforeach()
foreach(plugin ${VVC_QT_PLUGINS})
  get_filename_component(sub "${plugin}" DIRECTORY)
  if(EXISTS "${vvc_qt_dir}/plugins/${plugin}")
    vvc_install_qt_binary("${vvc_qt_dir}/plugins/${plugin}" "${sub}")
  endif()
endforeach()
install(DIRECTORY "${vvc_qt_dir}/licenses/" DESTINATION licenses/Qt COMPONENT program)
install(FILES "${VVC_WINDOWS_DEPS}/libzip/LICENSE" DESTINATION licenses/libzip COMPONENT program OPTIONAL)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/windows/THIRD-PARTY.txt" DESTINATION licenses COMPONENT program)

set(CPACK_PACKAGE_NAME "VarnookVelquistClient")
set(CPACK_PACKAGE_VENDOR "Varnook")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Varnook Velquist Client: configures the tunnels of the VPN client")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Varnook Velquist Client")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Varnook Velquist Client")
set(CPACK_PACKAGE_EXECUTABLES "varnook-client" "Varnook Velquist Client")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_SOURCE_DIR}/dist")
# The file names differ per generator (setup.exe, win64.zip): set when CPack runs.
configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/cpack-options.cmake.in"
               "${CMAKE_BINARY_DIR}/cpack-options.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/cpack-options.cmake")

# NSIS: a per-machine installation into Program Files (64-bit), a Start menu shortcut,
# an uninstaller listed in Add/Remove Programs with the program's icon and version.
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# A 64-bit setup for a 64-bit program: it runs where the program runs (no 32-bit
# subsystem needed) and sees the 64-bit registry and Program Files as the program does.
set(CPACK_NSIS_EXECUTABLE "${PROJECT_SOURCE_DIR}/packaging/windows/makensis-amd64.sh")
set(CPACK_NSIS_DISPLAY_NAME "Varnook Velquist Client")
set(CPACK_NSIS_PACKAGE_NAME "Varnook Velquist Client ${PROJECT_VERSION}")
set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/src/app/varnook-client.ico")
set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/src/app/varnook-client.ico")
set(CPACK_NSIS_INSTALLED_ICON_NAME "varnook-client.exe")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY ".")
set(CPACK_NSIS_MUI_FINISHPAGE_RUN "varnook-client.exe")
include(CPack)
