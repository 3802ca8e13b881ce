@echo off
rem Registers the SSL/TLS tunnel service "SSLTLS" (stand-in for the service set-up).
rem The configurator writes the service's ImagePath once this has run.
set "key=HKLM\SYSTEM\CurrentControlSet\Services\SSLTLS"
reg add "%key%" /v DisplayName /t REG_SZ /d "SSL/TLS tunnel service" /f >nul
if errorlevel 1 goto failed
reg add "%key%" /v Type /t REG_DWORD /d 16 /f >nul
if errorlevel 1 goto failed
reg add "%key%" /v Start /t REG_DWORD /d 2 /f >nul
if errorlevel 1 goto failed
reg add "%key%" /v ErrorControl /t REG_DWORD /d 1 /f >nul
if errorlevel 1 goto failed
echo Service SSLTLS registered (automatic start)
exit /b 0

:failed
echo SSLTLSserstart: could not register the service SSLTLS 1>&2
exit /b 1
