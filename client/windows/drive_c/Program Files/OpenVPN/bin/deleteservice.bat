@echo off
rem Removes the IPsec service "VarnookIPsec" (stand-in for the service set-up).
rem Removing a service that is not registered is not an error.
set "key=HKLM\SYSTEM\CurrentControlSet\Services\VarnookIPsec"
reg query "%key%" >nul 2>&1
if errorlevel 1 goto absent
reg delete "%key%" /f >nul
if errorlevel 1 goto failed
echo Service VarnookIPsec removed
exit /b 0

:absent
echo Service VarnookIPsec is not registered
exit /b 0

:failed
echo deleteservice: could not remove the service VarnookIPsec 1>&2
exit /b 1
