; The Windows setup: a 64-bit, per-machine installation into Program Files, a Start
; menu shortcut for all users, an uninstaller listed in Add/Remove Programs.
; Built by packaging/windows/make-packages.sh, which defines:
;   VERSION   the product version (X.Y.Z)
;   STAGE     the folder holding what is installed, as the portable zip holds it
;   FILES     an include of the uninstaller's Delete and RMDir lines for STAGE's files
;   OUTFILE   the setup to write
;   SIGN      (optional) a command that signs the file named by its argument
;
; Exit codes (also with /S): 0 done, 1 cancelled, 2 failed, 3 the program (or
; varnook.exe) is running: nothing was changed.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS Win10
ManifestDPIAware true
ManifestDPIAwareness "PerMonitorV2,System"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define PRODUCT "Varnook Velquist Client"
!define PUBLISHER "Varnook"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; Where earlier setups recorded the folder.
!define PRODUCT_KEY "Software\${PUBLISHER}\${PRODUCT}"
; Held by a running varnook-client.exe or varnook.exe (src/platform/running_mark.h).
!define RUNNING_MUTEX "Global\VarnookVelquistClientRunning"
!define EXIT_RUNNING 3

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

!ifdef SIGN
; The uninstaller is signed as makensis writes it into the setup, the setup once written.
!uninstfinalize '${SIGN} "%1"' = 0
!finalize '${SIGN} "%1"' = 0
!endif

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\varnook-client.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Waits while the program runs: in the dialogs it asks to close it and try again; silent
; (/S) it ends at once with EXIT_RUNNING, before anything is changed. The mutex is
; looked up, never created; a copy in another session whose mutex this process may not
; open still counts (access denied means it exists).
!macro CHECK_RUNNING prefix
Function ${prefix}CheckRunning
  retry:
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0 ?e'
    Pop $1
    ${If} $0 != 0
      System::Call 'kernel32::CloseHandle(p r0)'
    ${ElseIf} $1 <> 5
      Return
    ${EndIf}
    ${If} ${Silent}
      SetErrorLevel ${EXIT_RUNNING}
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${PRODUCT} is running (the program or a varnook command).$\r$\n$\r$\nClose it, then choose Retry." \
      IDRETRY retry
    SetErrorLevel 1
    Quit
FunctionEnd
!macroend
!insertmacro CHECK_RUNNING ""
!insertmacro CHECK_RUNNING "un."

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} needs a 64-bit Windows." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  SetRegView 64
  SetShellVarContext all
  Call CheckRunning
  ; An installed version: the new one goes where it is (unless /D= says otherwise).
  ${If} $INSTDIR == "$PROGRAMFILES64\${PRODUCT}"
    Call PreviousFolder
    ${If} $0 != ""
      StrCpy $INSTDIR $0
    ${EndIf}
  ${EndIf}
FunctionEnd

; The folder of the installed version in $0 ("" when there is none).
Function PreviousFolder
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
    ReadRegStr $0 HKLM "${PRODUCT_KEY}" ""
  ${EndIf}
  ${If} $0 != ""
  ${AndIfNot} ${FileExists} "$0\Uninstall.exe"
    StrCpy $0 ""
  ${EndIf}
FunctionEnd

Section "Install"
  ; An installed version goes first, through its own uninstaller (it knows its files):
  ; the new files then replace no old ones, none is left over, and one Add/Remove
  ; Programs entry stays. "_?=" runs it in place, so that it is waited for.
  Call PreviousFolder
  ${If} $0 != ""
    DetailPrint "Removing the installed version from $0"
    ClearErrors
    ExecWait '"$0\Uninstall.exe" /S _?=$0' $1
    ${If} ${Errors}
    ${OrIf} $1 <> 0
      ${If} $1 == ${EXIT_RUNNING}
        StrCpy $2 "${PRODUCT} is running (the program or a varnook command). Close it, then run the setup again."
        StrCpy $1 ${EXIT_RUNNING}
      ${Else}
        StrCpy $2 "The installed version in $0 could not be removed (code $1). Nothing was installed."
        StrCpy $1 2
      ${EndIf}
      MessageBox MB_OK|MB_ICONSTOP "$2" /SD IDOK
      SetErrorLevel $1
      Quit
    ${EndIf}
    Delete "$0\Uninstall.exe"
    RMDir "$0"
  ${EndIf}

  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\varnook-client.exe"

  WriteRegStr HKLM "${PRODUCT_KEY}" "" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\varnook-client.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
  Call un.CheckRunning
FunctionEnd

Section "Uninstall"
  ; Only the files this version installed: a folder the user chose may hold others.
  !include "${FILES}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${PRODUCT_KEY}"
  DeleteRegKey /ifempty HKLM "Software\${PUBLISHER}"
SectionEnd
