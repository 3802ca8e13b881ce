@echo off
rem Adapter lister of the client: rewrites libadap32.dll beside this file with one
rem line per virtual network adapter, "TAP-Win32 Adapter V9 {GUID}" (CR LF ends).
rem The configurator takes each adapter's identifier from the line's first "{" on.
rem (Written for every cmd: no "||" after commands, no substrings of "!var!".)
setlocal EnableExtensions
set "class=HKLM\SYSTEM\CurrentControlSet\Control\Network\{4D36E972-E325-11CE-BFC1-08002BE10318}"
set "list=%~dp0libadap32.dll"
rem Its own scratch file: another run of the lister may be under way.
set "new=%~dp0~libadap32.%RANDOM%%RANDOM%.new"

rem No class key means no adapter installed: an empty list, not an error.
type nul >"%new%"
if not exist "%new%" goto failed
for /f "delims=" %%k in ('reg query "%class%" 2^>nul') do call :line "%%k"

rem Readers see the old list or the new one, never a half-written file. (cmd's own
rem commands do not all set the exit code: look at the files instead.)
move /y "%new%" "%list%" >nul
if exist "%new%" goto failed
exit /b 0

:failed
echo showadapters: cannot write %list% 1>&2
del "%new%" 2>nul
exit /b 1

:line
rem Key lines: the adapters below the class key (and, on some systems, the class
rem key itself, which is no adapter).
set "key=%~1"
if /i not "%key:~0,5%"=="HKEY_" exit /b
for %%n in ("%key%") do set "id=%%~nxn"
if not "%id:~0,1%"=="{" exit /b
if /i "%id%"=="{4D36E972-E325-11CE-BFC1-08002BE10318}" exit /b
>>"%new%" echo TAP-Win32 Adapter V9 %id%
exit /b
