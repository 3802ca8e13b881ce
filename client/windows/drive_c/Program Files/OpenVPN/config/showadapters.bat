@echo off
rem Adapter lister of the client: rewrites libadap32.dll beside this file with one
rem line per virtual network adapter, "TAP-Win32 Adapter V9 {GUID}" (CR LF ends).
rem The configurator takes each adapter's identifier from the line's first "{" on.
rem (Written for every cmd: no "||" after commands, no substrings of "!var!".)
setlocal EnableExtensions
set "class=HKLM\SYSTEM\CurrentControlSet\Control\Network\{4D36E972-E325-11CE-BFC1-08002BE10318}"
set "list=%~dp0libadap32.dll"

rem The identifiers are gathered first and the list is written at once from them:
rem another run of the lister may be under way, and a scratch file of its own cannot
rem be named here (no process number in cmd, and two cmds started in the same second
rem draw the same %RANDOM%). Whichever run empties the list last writes it whole.
rem No class key means no adapter installed: an empty list, not an error.
set /a count=0
for /f "delims=" %%k in ('reg query "%class%" 2^>nul') do call :line "%%k"
type nul >"%list%"
if not exist "%list%" goto failed
for /l %%i in (1,1,%count%) do call :write %%i
exit /b 0

:failed
echo showadapters: cannot write %list% 1>&2
exit /b 1

:write
call set "id=%%adapter_%1%%"
>>"%list%" echo TAP-Win32 Adapter V9 %id%
exit /b

:line
rem Key lines: the adapters below the class key (and, on some systems, the class
rem key itself, which is no adapter).
set "key=%~1"
if /i not "%key:~0,5%"=="HKEY_" exit /b
for %%n in ("%key%") do set "id=%%~nxn"
if not "%id:~0,1%"=="{" exit /b
if /i "%id%"=="{4D36E972-E325-11CE-BFC1-08002BE10318}" exit /b
set /a count+=1
set "adapter_%count%=%id%"
exit /b
