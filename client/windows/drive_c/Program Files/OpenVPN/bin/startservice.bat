@echo off
rem Registers the IPsec service "VarnookIPsec", which starts IPsec with the tunnels
rem of ipsec.conf at boot (stand-in for the service set-up).
setlocal EnableExtensions
set "key=HKLM\SYSTEM\CurrentControlSet\Services\VarnookIPsec"

rem The install folder as the installation registered it.
set "inst="
for /f "tokens=1,2,*" %%a in ('reg query "HKLM\SOFTWARE\OpenVPN-GUI" /v inst_dir 2^>nul') do (
    if /i "%%a"=="inst_dir" set "inst=%%c"
)
if not defined inst set "inst=C:\Program Files\OpenVPN"

reg add "%key%" /v DisplayName /t REG_SZ /d "Varnook IPsec tunnels" /f >nul
if errorlevel 1 goto failed
reg add "%key%" /v ImagePath /t REG_SZ /d "\"%inst%\ipsec\startipsec.bat\"" /f >nul
if errorlevel 1 goto failed
reg add "%key%" /v Type /t REG_DWORD /d 16 /f >nul
if errorlevel 1 goto failed
reg add "%key%" /v Start /t REG_DWORD /d 2 /f >nul
if errorlevel 1 goto failed
reg add "%key%" /v ErrorControl /t REG_DWORD /d 1 /f >nul
if errorlevel 1 goto failed
echo Service VarnookIPsec registered (automatic start)
exit /b 0

:failed
echo startservice: could not register the service VarnookIPsec 1>&2
exit /b 1
