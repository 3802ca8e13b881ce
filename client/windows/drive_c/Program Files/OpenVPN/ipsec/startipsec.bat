@echo off
rem Starts IPsec with the tunnels of ipsec.conf beside this file (stand-in for the
rem client's IPsec tool) and logs the start to <windir>\debug\oakley.log, the log
rem that the configurator's "IPsec log" opens.
rem (Written for every cmd: no "||" after commands, no substrings of "!var!".)
setlocal EnableExtensions
set "win="
for /f "tokens=1,2,*" %%a in ('reg query "HKLM\SOFTWARE\OpenVPN-GUI" /v windir 2^>nul') do (
    if /i "%%a"=="windir" set "win=%%c"
)
if not defined win set "win=C:\Windows"
set "log=%win%\debug\oakley.log"
if not exist "%win%\debug\" mkdir "%win%\debug"
if not exist "%win%\debug\" goto failed

rem A connection section starts with a line "conn <name>".
set "conf=%~dp0ipsec.conf"
set /a count=0
if not exist "%conf%" goto noconf
for /f "usebackq delims=" %%l in ("%conf%") do call :count "%%l"
set "what=IPsec started with %count% tunnel(s) of ipsec.conf"
goto write
:noconf
set "what=IPsec started without tunnels: there is no ipsec.conf"
:write
>>"%log%" echo %date% %time% %what%
if not exist "%log%" goto failed
exit /b 0

:failed
echo startipsec: cannot write %log% 1>&2
exit /b 1

:count
set "line=%~1"
if "%line:~0,5%"=="conn " set /a count+=1
exit /b
