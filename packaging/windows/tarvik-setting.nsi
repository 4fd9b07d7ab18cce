; The Windows installer, built on Linux with Debian's makensis by scripts/package-windows:
;   makensis -DDEFINES=<build>/packaging/tarvik-setting.nsh -DSTAGE=<files> -DOUTFILE=<setup.exe> \
;            packaging/windows/tarvik-setting.nsi
; DEFINES is written by CMake (VERSION, PRODUCT, PUBLISHER, ICON); -DVERSION=... overrides the
; version. STAGE holds what the portable zip holds: the programs, README.html, docs\, guide\ (the
; assistant's guide), licences\.
;
; A per-machine install under Program Files with Start-menu entries (the window, the assistant and
; the assistant's guide) and an uninstall entry; /S installs and uninstalls silently. The marker
; tarvik-setting.installed beside the programs tells the window it is installed: each user's
; settings are then %APPDATA%\Tarvik setting\tarvik-setting.ini, and the settings file beside the
; programs, which earlier versions wrote there, holds the machine's defaults. The installer never
; makes, overwrites or deletes that file (the uninstaller deletes it with /REMOVESETTINGS only); no
; user may write anything in the folder: the start-up entry runs its exe at every user's logon.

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
!define ASSISTANT "Tarvik assistant"
!define MARKER "tarvik-setting.installed"
; By their SIDs, which every language of Windows knows: BUILTIN\Administrators, LocalSystem and
; BUILTIN\Users.
!define ADMINS_SID "*S-1-5-32-544"
!define SYSTEM_SID "*S-1-5-18"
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

; Runs icacls with the arguments given; any failure ends the install before the folder is used:
; a folder whose access list is not ours may let a user replace what the start-up entry runs.
!macro ICACLS arguments
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" ${arguments}'
  Pop $0
  ${If} $0 != 0
    MessageBox MB_ICONSTOP|MB_OK "icacls could not set the access list of $INSTDIR (it ended with $0).$\r$\n$\r$\nNothing was installed. Choose a folder on an NTFS drive that administrators control, such as the one under Program Files." /SD IDOK
    SetErrorLevel 2
    Abort "icacls could not set the access list of $INSTDIR ($0); nothing was installed"
  ${EndIf}
!macroend

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "Install"
  ; What is in the folder already: nothing, an earlier install of ours (its exe or the settings
  ; file it left), or something else, whose rights the protected list below would change.
  StrCpy $1 "empty"
  FindFirst $2 $3 "$INSTDIR\*.*"
  ${DoWhile} $3 != ""
    ${If} $3 != "."
    ${AndIf} $3 != ".."
      StrCpy $1 "other"
      ${ExitDo}
    ${EndIf}
    FindNext $2 $3
  ${Loop}
  FindClose $2
  ${If} ${FileExists} "$INSTDIR\tarvik-setting.exe"
  ${OrIf} ${FileExists} "$INSTDIR\${SETTINGS}"
    StrCpy $1 "ours"
  ${EndIf}
  ${If} $1 == "other"
    MessageBox MB_ICONSTOP|MB_OK "$INSTDIR holds files of another program.$\r$\n$\r$\nNothing was installed. Choose a new or empty folder, such as $PROGRAMFILES64\${PRODUCT}." /SD IDOK
    SetErrorLevel 2
    Abort "$INSTDIR holds files of another program; nothing was installed"
  ${EndIf}

  ; Before a file is written: the folder and what an earlier install left in it belong to the
  ; Administrators, and it gets a protected list of its own, inherited by all it holds, whatever
  ; the list of the folder or volume above (on another drive, Authenticated Users may modify).
  CreateDirectory "$INSTDIR"
  !insertmacro ICACLS '"$INSTDIR" /setowner ${ADMINS_SID} /T /Q'
  !insertmacro ICACLS '"$INSTDIR" /inheritance:r /grant:r ${ADMINS_SID}:(OI)(CI)F ${SYSTEM_SID}:(OI)(CI)F ${USERS_SID}:(OI)(CI)RX'
  ; What is there already takes the folder's list alone: this drops the users' Modify that 1.3.2
  ; granted on the settings file, which stays as the machine's defaults, read-only for users.
  ${If} $1 == "ours"
    !insertmacro ICACLS '"$INSTDIR\*" /reset /T /Q'
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "${STAGE}/tarvik-setting.exe"
  File "${STAGE}/tarvik-assistant.exe"
  !if /FileExists "${STAGE}/tarvik-cli.exe"
    File "${STAGE}/tarvik-cli.exe"
  !endif
  File "${STAGE}/README.html"
  SetOutPath "$INSTDIR\docs"
  File "${STAGE}/docs/*.*"
  SetOutPath "$INSTDIR\guide"
  File "${STAGE}/guide/*.*"
  SetOutPath "$INSTDIR\licences"
  File "${STAGE}/licences/*.*"
  SetOutPath "$INSTDIR"
  ; From beside this script (makensis reads relative names there); the portable zip has no marker.
  File "${MARKER}"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\tarvik-setting.exe"
  CreateShortcut "$SMPROGRAMS\${ASSISTANT}.lnk" "$INSTDIR\tarvik-assistant.exe"
  ; The guide the assistant carries, in a window of its own.
  CreateShortcut "$SMPROGRAMS\${ASSISTANT} guide.lnk" "$INSTDIR\tarvik-assistant.exe" "--guide"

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
  Delete "$INSTDIR\tarvik-assistant.exe"
  Delete "$INSTDIR\README.html"
  Delete "$INSTDIR\${MARKER}"
  Delete "$INSTDIR\docs\*.*"
  RMDir "$INSTDIR\docs"
  Delete "$INSTDIR\guide\*.*"
  RMDir "$INSTDIR\guide"
  Delete "$INSTDIR\licences\*.*"
  RMDir "$INSTDIR\licences"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${ASSISTANT}.lnk"
  Delete "$SMPROGRAMS\${ASSISTANT} guide.lnk"

  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS" $1
  ; The machine's defaults only: each user's own file under %APPDATA% is that user's to keep.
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
