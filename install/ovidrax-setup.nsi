; SPDX-License-Identifier: BSD-2-Clause
; The setup program of ovidrax, the lossless video codec "OVRX", for the Video for Windows
; programs of a machine: the 32-bit codec into the 32-bit system folder and, on 64-bit Windows, the
; 64-bit codec into the 64-bit one, each registered as vidc.OVRX under Drivers32 in the registry
; view of its width, with an uninstall entry and an uninstaller that removes exactly that. Into
; its own folder (Program Files\ovidrax) go the documentation page, the licence, the settings
; program (also in the Start menu as "ovidrax settings") and the uninstaller.
;
; Built by install/package.sh in two runs of makensis, so that the uninstaller carries a version
; resource of its own (the uninstaller NSIS writes is a copy of the program that writes it):
;   makensis -DVERSION=1.3.1 -DCOPYRIGHT_YEARS=2026-2027 -DPACKAGE=FOLDER -DOUTFILE=MAKER
;            -DMAKE_UNINSTALLER=WINDOWS_PATH ovidrax-setup.nsi
;     MAKER, run once (under Wine), writes the uninstaller to WINDOWS_PATH and quits;
;   makensis -DVERSION=1.3.1 -DCOPYRIGHT_YEARS=2026-2027 -DPACKAGE=FOLDER -DOUTFILE=FILE
;            -DUNINSTALLER=FILE ovidrax-setup.nsi
;     the setup program, with that uninstaller inside.
; FOLDER holds ovidrax32.dll, ovidrax64.dll, ovidrax-settings.exe, ovidrax.html and LICENSE.txt.
;
; Setup:     ovidrax-setup.exe [/S] [/D=FOLDER]   (/D: where the uninstaller goes, last)
; Uninstall: uninstall.exe [/S] [/REMOVESETTINGS]
; Both need administrator rights. A vidc.OVRX entry that names another file belongs to another
; codec: setup then says so and stops before it changes anything. The uninstaller asks whether to
; remove the settings (ovidrax.ini and predictor.ini in the Windows folder); silent, it keeps them
; unless /REMOVESETTINGS is given.
; Exit codes: 0 done, 1 cancelled or failed, 2 another codec owns vidc.OVRX, 740 no administrator.

!ifndef VERSION | COPYRIGHT_YEARS | PACKAGE | OUTFILE
  !error "define VERSION, COPYRIGHT_YEARS, PACKAGE and OUTFILE (see install/package.sh)"
!endif
!ifndef MAKE_UNINSTALLER
  !ifndef UNINSTALLER
    !error "define MAKE_UNINSTALLER or UNINSTALLER (see install/package.sh)"
  !endif
!endif

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!define DRIVERS32 "Software\Microsoft\Windows NT\CurrentVersion\Drivers32"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ovidrax"
!define DLL "ovidrax.dll"
!define PAGE "ovidrax.html"
!define SETTINGS "ovidrax-settings.exe"
!define SHORTCUT "ovidrax settings.lnk"
!define PUBLISHER "the ovidrax authors"
!define EXIT_OTHER_CODEC 2
!define EXIT_NOT_ADMINISTRATOR 740

Name "ovidrax ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\ovidrax"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
!ifdef MAKE_UNINSTALLER
  !define FILE_DESCRIPTION "ovidrax uninstaller: removes the lossless video codec OVRX"
  !define FILE_NAME "uninstall.exe"
!else
  !define FILE_DESCRIPTION "ovidrax setup: the lossless video codec OVRX for Video for Windows"
  !define FILE_NAME "ovidrax-setup.exe"
!endif
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${FILE_DESCRIPTION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "InternalName" "${FILE_NAME}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${COPYRIGHT_YEARS} ${PUBLISHER}"
VIAddVersionKey /LANG=1033 "OriginalFilename" "${FILE_NAME}"
VIAddVersionKey /LANG=1033 "ProductName" "ovidrax"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

!include "LogicLib.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"
!include "MUI2.nsh"

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "This installs the lossless video codec ovidrax (OVRX) ${VERSION} for the Video for Windows programs of this computer: capture, editing and playback programs list it in their video compression choice.$\r$\n$\r$\nClose the programs that use the codec before you continue."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${PACKAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "ovidrax ${VERSION} is installed. Programs started from now on find it as $\"ovidrax$\" in their video compression choice; its settings are behind their Configure button, and in the Start menu as $\"ovidrax settings$\"."
!insertmacro MUI_PAGE_FINISH
!ifdef MAKE_UNINSTALLER
  !insertmacro MUI_UNPAGE_CONFIRM
  !insertmacro MUI_UNPAGE_INSTFILES
!endif
!insertmacro MUI_LANGUAGE "English"

; Stops with a message and an exit code unless the process has administrator rights.
!macro RequireAdministrator
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP|MB_OK "ovidrax setup needs administrator rights: run it as administrator." /SD IDOK
    SetErrorLevel ${EXIT_NOT_ADMINISTRATOR}
    Quit
  ${EndIf}
!macroend

; Who owns vidc.OVRX in the current registry view: pushes "none", "us" (it names ovidrax.dll, bare
; or in the system folder $1) or "other", and leaves the data in $R9.
!macro Owner un
  Function ${un}Owner
    Exch $1
    ClearErrors
    ReadRegStr $R9 HKLM "${DRIVERS32}" "vidc.OVRX"
    ${If} ${Errors}
    ${OrIf} $R9 == ""
      StrCpy $1 "none"
    ${ElseIf} $R9 == "${DLL}"
    ${OrIf} $R9 == "$1\${DLL}"
      StrCpy $1 "us"
    ${Else}
      StrCpy $1 "other"
    ${EndIf}
    Exch $1
  FunctionEnd
!macroend
!insertmacro Owner ""
!ifdef MAKE_UNINSTALLER
  !insertmacro Owner "un."
!endif

; The size of file $0 in bytes, added to $R8.
!macro AddFileSize un
  Function ${un}AddFileSize
    ClearErrors
    FileOpen $2 $0 r
    ${IfNot} ${Errors}
      FileSeek $2 0 END $3
      FileClose $2
      IntOp $R8 $R8 + $3
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro AddFileSize ""
!macro AddInstalledSize NAME
  StrCpy $0 "$INSTDIR\${NAME}"
  Call AddFileSize
!macroend

; Stops unless vidc.OVRX is free or ours in the current view ($0: "32-bit" or "64-bit", $1 its
; system folder).
Function CheckEntry
  Push $1
  Call Owner
  Pop $2
  ${If} $2 == "other"
    MessageBox MB_ICONSTOP|MB_OK "vidc.OVRX in the $0 registry already names $\"$R9$\", another codec. ovidrax setup leaves it as it is and stops without installing anything." /SD IDOK
    SetErrorLevel ${EXIT_OTHER_CODEC}
    Quit
  ${EndIf}
FunctionEnd

Function .onInit
!ifdef MAKE_UNINSTALLER
  ; The maker's one task.
  WriteUninstaller "${MAKE_UNINSTALLER}"
  SetErrorLevel 0
  Quit
!endif
  !insertmacro RequireAdministrator
  ${If} ${RunningX64}
    ; The uninstaller, like the 64-bit codec, in the 64-bit folders unless /D said otherwise.
    ${If} $INSTDIR == "$PROGRAMFILES\ovidrax"
      StrCpy $INSTDIR "$PROGRAMFILES64\ovidrax"
    ${EndIf}
    SetRegView 64
    StrCpy $0 "64-bit"
    StrCpy $1 "$WINDIR\System32"
    Call CheckEntry
    SetRegView 32
    StrCpy $0 "32-bit"
    StrCpy $1 "$WINDIR\SysWOW64"
    Call CheckEntry
  ${Else}
    StrCpy $0 "32-bit"
    StrCpy $1 "$WINDIR\System32"
    Call CheckEntry
  ${EndIf}
FunctionEnd

; Writes vidc.OVRX in the current view, or stops with a message.
Function Register
  ClearErrors
  WriteRegStr HKLM "${DRIVERS32}" "vidc.OVRX" "${DLL}"
  ${If} ${Errors}
    MessageBox MB_ICONSTOP|MB_OK "Cannot register vidc.OVRX; run ovidrax setup as administrator." /SD IDOK
    SetErrorLevel 1
    Quit
  ${EndIf}
FunctionEnd

Section "ovidrax"
  SetOverwrite on
  AllowSkipFiles off
  StrCpy $R8 0
  ; With file system redirection on, as a 32-bit program has it, $SYSDIR is the 32-bit system
  ; folder (SysWOW64 on 64-bit Windows).
  SetOutPath "$SYSDIR"
  File "/oname=${DLL}" "${PACKAGE}\ovidrax32.dll"
  StrCpy $0 "$SYSDIR\${DLL}"
  Call AddFileSize
  SetRegView 32
  Call Register
  DetailPrint "32-bit codec: $SYSDIR\${DLL}, vidc.OVRX registered"
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
    SetOutPath "$SYSDIR"
    File "/oname=${DLL}" "${PACKAGE}\ovidrax64.dll"
    StrCpy $0 "$SYSDIR\${DLL}"
    Call AddFileSize
    ${EnableX64FSRedirection}
    SetRegView 64
    Call Register
    DetailPrint "64-bit codec: $WINDIR\System32\${DLL}, vidc.OVRX registered"
  ${EndIf}

  ; From here on the view of the machine's own width (the last one set above).
  SetOutPath "$INSTDIR"
!ifndef MAKE_UNINSTALLER
  File "/oname=uninstall.exe" "${UNINSTALLER}"
!endif
  File "${PACKAGE}\${PAGE}"
  File "${PACKAGE}\LICENSE.txt"
  File "${PACKAGE}\${SETTINGS}"
  !insertmacro AddInstalledSize "uninstall.exe"
  !insertmacro AddInstalledSize "${PAGE}"
  !insertmacro AddInstalledSize "LICENSE.txt"
  !insertmacro AddInstalledSize "${SETTINGS}"
  ; The settings program in every user's Start menu.
  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\${SETTINGS}" "" "" 0 SW_SHOWNORMAL "" \
    "The configuration dialog of the lossless video codec ovidrax"
  IntOp $R8 $R8 + 1023
  IntOp $R8 $R8 / 1024
  ; The entry of "Apps & features", in the view of the machine's own width.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "ovidrax ${VERSION} (lossless video codec OVRX)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; The codec's About box finds its documentation page through InstallLocation too.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "$INSTDIR\${PAGE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "HelpLink" "$INSTDIR\${PAGE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $R8
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

!ifdef MAKE_UNINSTALLER
Function un.onInit
  !insertmacro RequireAdministrator
FunctionEnd

; Removes the codec of the current view: its vidc.OVRX entry unless that now names another codec,
; and its file ($1: the system folder, as this process sees it).
Function un.RemoveCodec
  Push $1
  Call un.Owner
  Pop $2
  ${If} $2 == "us"
    DeleteRegValue HKLM "${DRIVERS32}" "vidc.OVRX"
    DetailPrint "vidc.OVRX removed"
  ${ElseIf} $2 == "other"
    DetailPrint "vidc.OVRX names $\"$R9$\", another codec; left as it is"
  ${EndIf}
  ; The file goes too unless another entry of this view still names it.
  StrCpy $3 0
  ${Do}
    EnumRegValue $4 HKLM "${DRIVERS32}" $3
    ${IfThen} $4 == "" ${|} ${ExitDo} ${|}
    IntOp $3 $3 + 1
    ReadRegStr $5 HKLM "${DRIVERS32}" $4
    ${If} $5 == "${DLL}"
    ${OrIf} $5 == "$1\${DLL}"
      DetailPrint "$1\${DLL} kept: $4 still names it"
      Return
    ${EndIf}
  ${Loop}
  ClearErrors
  Delete "$1\${DLL}"
  ${If} ${Errors}
    MessageBox MB_ICONEXCLAMATION|MB_OK "Cannot delete $1\${DLL}: close the programs that use the codec and run the uninstaller again." /SD IDOK
    SetErrorLevel 1
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ${If} ${RunningX64}
    SetRegView 32
    StrCpy $1 "$WINDIR\SysWOW64"
    Call un.RemoveCodec
    ${DisableX64FSRedirection}
    SetRegView 64
    StrCpy $1 "$WINDIR\System32"
    Call un.RemoveCodec
    ${EnableX64FSRedirection}
  ${Else}
    StrCpy $1 "$WINDIR\System32"
    Call un.RemoveCodec
  ${EndIf}

  ; The settings: removed when asked on the command line or answered so; silent, kept otherwise.
  ${GetOptions} $CMDLINE "/REMOVESETTINGS" $0
  ${IfNot} ${Errors}
    StrCpy $0 "remove"
  ${Else}
    StrCpy $0 "keep"
    MessageBox MB_ICONQUESTION|MB_YESNO "Remove the codec's settings too (ovidrax.ini and predictor.ini in the Windows folder)?" /SD IDNO IDNO keep
    StrCpy $0 "remove"
    keep:
  ${EndIf}
  ${If} $0 == "remove"
    Delete "$WINDIR\ovidrax.ini"
    Delete "$WINDIR\predictor.ini"
    DetailPrint "settings removed"
  ${Else}
    DetailPrint "settings kept: $WINDIR\ovidrax.ini, $WINDIR\predictor.ini"
  ${EndIf}

  SetShellVarContext all
  Delete "$SMPROGRAMS\${SHORTCUT}"
  ; What setup put into its folder; the folder goes only if nothing else is left in it.
  Delete "$INSTDIR\${SETTINGS}"
  Delete "$INSTDIR\${PAGE}"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The uninstall entry is in the view of the machine's own width (the last one set above).
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
!endif
