@echo off
rem Adapter installer of the client (stand-in for the virtual adapter driver's setup).
rem Installs one more virtual network adapter: a new adapter key under the network
rem class key, whose connection gets the first free name "LAN-<n>". The configurator
rem later renames that connection after the new tunnel.
rem (Written for every cmd: no "||" after commands, no substrings of "!var!".)
setlocal EnableExtensions
set "class=HKLM\SYSTEM\CurrentControlSet\Control\Network\{4D36E972-E325-11CE-BFC1-08002BE10318}"

rem The connection names in use, each in quotes.
set "used="
for /f "delims=" %%k in ('reg query "%class%" 2^>nul') do call :adapter "%%k"

rem The first free "LAN-<n>".
set /a n=1
:next
set "taken="
for %%u in (%used%) do if /i "%%~u"=="LAN-%n%" set "taken=1"
if not defined taken goto free
set /a n+=1
goto next
:free

rem A new adapter identifier "{8-4-4-4-12}" of random upper-case hex digits.
set "hex=0123456789ABCDEF"
set "g="
for /l %%i in (1,1,32) do call :digit
set "guid={%g:~0,8%-%g:~8,4%-%g:~12,4%-%g:~16,4%-%g:~20,12%}"
set /a m=n-1
set "m=000%m%"
set "m=%m:~-4%"

reg add "%class%\%guid%\Connection" /v Name /t REG_SZ /d "LAN-%n%" /f >nul
if errorlevel 1 goto failed
reg add "%class%\%guid%\Connection" /v PnpInstanceID /t REG_SZ /d "ROOT\NET\%m%" /f >nul
if errorlevel 1 goto failed
echo Installed TAP-Win32 Adapter V9 %guid% as LAN-%n%
exit /b 0

:failed
echo addtap: could not register the adapter %guid% 1>&2
exit /b 1

:adapter
rem A line of the class key's listing: key lines name the adapters.
set "key=%~1"
if /i not "%key:~0,5%"=="HKEY_" exit /b
for /f "tokens=1,2,*" %%a in ('reg query "%key%\Connection" /v Name 2^>nul') do (
    if /i "%%a"=="Name" call set used=%%used%% "%%c"
)
exit /b

:digit
rem Each call reads the line anew, so %random% is drawn anew.
set /a "r=%random% %% 16"
call set "g=%%g%%%%hex:~%r%,1%%"
exit /b
