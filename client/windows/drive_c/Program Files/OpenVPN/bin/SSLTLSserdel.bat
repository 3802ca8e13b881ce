@echo off
rem Removes the SSL/TLS tunnel service "SSLTLS" (stand-in for the service set-up).
rem Removing a service that is not registered is not an error.
set "key=HKLM\SYSTEM\CurrentControlSet\Services\SSLTLS"
reg query "%key%" >nul 2>&1
if errorlevel 1 goto absent
reg delete "%key%" /f >nul
if errorlevel 1 goto failed
echo Service SSLTLS removed
exit /b 0

:absent
echo Service SSLTLS is not registered
exit /b 0

:failed
echo SSLTLSserdel: could not remove the service SSLTLS 1>&2
exit /b 1
