; The installer script of release 1.3.2, as it was released (only these two lines added). The
; install test builds it with the current programs to prove an upgrade from that release.
; The Windows installer, built on Linux with Debian's makensis by scripts/package-windows:
;   makensis -DDEFINES=<build>/packaging/tarvik-setting.nsh -DSTAGE=<files> -DOUTFILE=<setup.exe> \
;            packaging/windows/tarvik-setting.nsi
; DEFINES is written by CMake (VERSION, PRODUCT, PUBLISHER, ICON); -DVERSION=... overrides the
; version. STAGE holds what the portable zip holds: the programs, README.html, docs\, licences\.
;
; A per-machine install under Program Files with a Start-menu entry and an uninstall entry; /S
; installs and uninstalls silently. The settings file beside the programs is the technician's:
; it is made empty when missing and never overwritten, so an upgrade keeps it, and the uninstaller
; keeps it too unless /REMOVESETTINGS is given. The machine's users get Modify on that one file
; (not on the folder, where they could plant a program beside the exe the start-up entry runs).

!macro REQUIRE name
  !ifndef ${name}
    !error "makensis -DDEFINES=... -DSTAGE=... -DOUTFILE=... tarvik-setting.nsi: ${name} is missing"
  !endif
!macroend
!insertmacro REQUIRE DEFINES
!insertmacro REQUIRE STAGE
!insertmacro REQUIRE OUTFILE
!include "${DEFINES}"

Unicode true
; The programs are 64-bit; so is the installer, which then sees the 64-bit registry and folders.
Target amd64-unicode
; The release is packed small; a test's throwaway installer may pass -DCOMPRESSOR=zlib, which is fast.
!ifndef COMPRESSOR
  !define COMPRESSOR "/SOLID lzma"
!endif
SetCompressor ${COMPRESSOR}
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TarvikSetting"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The start-up entry the window writes when "Run the program when Windows starts" is ticked.
!define RUN_VALUE "Quillon"
!define SETTINGS "tarvik-setting.ini"
; BUILTIN\Users by its SID, which every language of Windows knows.
!define USERS_SID "*S-1-5-32-545"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; An upgrade goes where the first install went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${PUBLISHER}. GNU GPL 3 or later."

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
; No "run it now" at the end: it would run elevated, as the installer does.
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File "${STAGE}/tarvik-setting.exe"
  !if /FileExists "${STAGE}/tarvik-cli.exe"
    File "${STAGE}/tarvik-cli.exe"
  !endif
  File "${STAGE}/README.html"
  SetOutPath "$INSTDIR\docs"
  File "${STAGE}/docs/*.*"
  SetOutPath "$INSTDIR\licences"
  File "${STAGE}/licences/*.*"
  SetOutPath "$INSTDIR"

  ; Made only when missing, so an upgrade never touches the technician's settings.
  ${IfNot} ${FileExists} "$INSTDIR\${SETTINGS}"
    FileOpen $0 "$INSTDIR\${SETTINGS}" w
    FileClose $0
  ${EndIf}
  ; Modify on the settings file alone: "Apply" run by a standard user rewrites it in place. A
  ; failure is logged and the install goes on; the docs say how to grant it by hand.
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR\${SETTINGS}" /grant ${USERS_SID}:M'
  Pop $0
  ${If} $0 != 0
    DetailPrint "icacls could not grant the users Modify on $INSTDIR\${SETTINGS} ($0)"
  ${EndIf}

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\tarvik-setting.exe"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarvik-setting.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\tarvik-setting.exe"
  Delete "$INSTDIR\tarvik-cli.exe"
  Delete "$INSTDIR\README.html"
  Delete "$INSTDIR\docs\*.*"
  RMDir "$INSTDIR\docs"
  Delete "$INSTDIR\licences\*.*"
  RMDir "$INSTDIR\licences"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    Delete "$INSTDIR\${SETTINGS}"
  ${EndIf}

  ; A start-up entry left behind would start a program that is gone at every logon.
  ReadRegStr $0 HKLM "${RUN_KEY}" "${RUN_VALUE}"
  ${If} $0 == '"$INSTDIR\tarvik-setting.exe"'
    DeleteRegValue HKLM "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: a kept settings file keeps its folder.
  RMDir "$INSTDIR"
SectionEnd
