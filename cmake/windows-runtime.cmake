# The Qt DLLs and plugins the Windows programs load, copied beside them into bin/
# (where Windows looks first), so the tests under Wine and the packaged program run
# the same files. Nothing of the compiler's runtime is needed: everything links it in.
set(vvc_qt_dir "${VVC_WINDOWS_DEPS}/qt")
set(VVC_QT_RUNTIME_DLLS Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll)
# Plugins: the Windows desktop and the offscreen platform (tests), the native style,
# and the icon reader.
set(VVC_QT_PLUGINS platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll
    imageformats/qico.dll)
set(vvc_bin "${CMAKE_BINARY_DIR}/bin")
file(MAKE_DIRECTORY "${vvc_bin}")
foreach(dll ${VVC_QT_RUNTIME_DLLS} Qt6Test.dll)
  file(COPY "${vvc_qt_dir}/bin/${dll}" DESTINATION "${vvc_bin}")
endforeach()
foreach(plugin ${VVC_QT_PLUGINS})
  get_filename_component(sub "${plugin}" DIRECTORY)
  if(EXISTS "${vvc_qt_dir}/plugins/${plugin}")
    file(COPY "${vvc_qt_dir}/plugins/${plugin}" DESTINATION "${vvc_bin}/${sub}")
  endif()
endforeach()
