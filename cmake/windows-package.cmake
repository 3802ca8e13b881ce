# What the Windows packages hold: the program (and the command line beside it), the Qt
# DLLs and plugins it loads, and the licences of what ships. scripts/package-windows.sh
# installs it (stripped) into a staging folder and makes the setup, the MSI and the
# portable zip from it (packaging/windows/).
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
install(FILES "${VVC_WINDOWS_OPENSSL}/LICENSE.txt" DESTINATION licenses/OpenSSL COMPONENT program OPTIONAL)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/windows/THIRD-PARTY.txt" DESTINATION licenses COMPONENT program)
