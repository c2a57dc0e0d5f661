@echo off
rem SPDX-License-Identifier: BSD-2-Clause
rem Installs or removes ovidrax, the lossless video codec "OVRX", for the Video for Windows
rem programs of this machine: the 32-bit codec for 32-bit programs and, on 64-bit Windows, the
rem 64-bit codec for 64-bit ones.
rem
rem   install.cmd              install or update, from ovidrax32.dll and ovidrax64.dll beside it
rem   install.cmd /uninstall   remove it again
rem
rem Run it as administrator. Each codec is copied as ovidrax.dll into its system folder and
rem registered as vidc.OVRX under Drivers32 in its registry view. A vidc.OVRX entry that names
rem another file belongs to another codec: it is neither replaced nor removed.
rem Exit code: 0 done, 1 failed, 2 done except where another codec owns vidc.OVRX.
setlocal EnableExtensions DisableDelayedExpansion
set "KEY=HKLM\Software\Microsoft\Windows NT\CurrentVersion\Drivers32"
set "NAME=vidc.OVRX"
set "DLL=ovidrax.dll"
set "HERE=%~dp0"

set "ACTION="
if "%~1"=="" set "ACTION=install"
if /i "%~1"=="/install" set "ACTION=install"
if /i "%~1"=="/uninstall" set "ACTION=uninstall"
if not defined ACTION goto usage
if not "%~2"=="" goto usage

rem The system folders as this cmd sees them: a 32-bit cmd on 64-bit Windows reaches the 64-bit
rem folder only as Sysnative, and names each registry view explicitly.
if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" goto windows64
if /i "%PROCESSOR_ARCHITEW6432%"=="AMD64" goto windows64_from32
if /i "%PROCESSOR_ARCHITECTURE%"=="x86" goto windows32
echo ovidrax: this Windows runs on %PROCESSOR_ARCHITECTURE%; the codec exists for x86 and x64.
exit /b 1

:windows64
set "SYS64=%SystemRoot%\System32"
goto both
:windows64_from32
set "SYS64=%SystemRoot%\Sysnative"
:both
set "STATUS=0"
call :%ACTION% 64-bit "%SYS64%" "%HERE%ovidrax64.dll" /reg:64
call :%ACTION% 32-bit "%SystemRoot%\SysWOW64" "%HERE%ovidrax32.dll" /reg:32
exit /b %STATUS%

:windows32
set "STATUS=0"
call :%ACTION% 32-bit "%SystemRoot%\System32" "%HERE%ovidrax32.dll" ""
exit /b %STATUS%

:usage
echo usage: install.cmd [/install ^| /uninstall]
exit /b 1

rem :install BITS FOLDER SOURCE VIEW
:install
set "BITS=%~1"
set "FOLDER=%~2"
set "SOURCE=%~3"
set "VIEW=%~4"
if not exist "%SOURCE%" (
  echo ovidrax %BITS%: "%SOURCE%" is missing
  set "STATUS=1"
  exit /b
)
call :owner
if "%OWNER%"=="unknown" (
  echo ovidrax %BITS%: cannot read %NAME%; nothing changed
  set "STATUS=1"
  exit /b
)
if "%OWNER%"=="other" (
  echo ovidrax %BITS%: %NAME% already names "%CURRENT%", another codec; left as it is
  if "%STATUS%"=="0" set "STATUS=2"
  exit /b
)
copy /y "%SOURCE%" "%FOLDER%\%DLL%" >nul 2>&1
if errorlevel 1 (
  echo ovidrax %BITS%: cannot write "%FOLDER%\%DLL%"; run this as administrator and close the
  echo programs that use the codec
  set "STATUS=1"
  exit /b
)
rem What counts is the entry as it then stands, not reg's exit code alone; one more try is cheap.
reg add "%KEY%" /v %NAME% /t REG_SZ /d %DLL% /f %VIEW% >nul 2>&1
call :owner
if not "%OWNER%"=="us" reg add "%KEY%" /v %NAME% /t REG_SZ /d %DLL% /f %VIEW% >nul 2>&1
call :owner
if not "%OWNER%"=="us" (
  echo ovidrax %BITS%: cannot register %NAME%; run this as administrator
  set "STATUS=1"
  exit /b
)
echo ovidrax %BITS%: installed as "%FOLDER%\%DLL%"
exit /b

rem :uninstall BITS FOLDER SOURCE VIEW
:uninstall
set "BITS=%~1"
set "FOLDER=%~2"
set "VIEW=%~4"
call :owner
if "%OWNER%"=="none" goto uninstall_file
if "%OWNER%"=="us" goto uninstall_entry
if "%OWNER%"=="unknown" (
  echo ovidrax %BITS%: cannot read %NAME%; it and "%FOLDER%\%DLL%" are left as they are
  set "STATUS=1"
  exit /b
)
echo ovidrax %BITS%: %NAME% names "%CURRENT%", another codec; left as it is
if "%STATUS%"=="0" set "STATUS=2"
goto uninstall_file
:uninstall_entry
rem Here too the entry itself is checked, with one more try.
reg delete "%KEY%" /v %NAME% /f %VIEW% >nul 2>&1
call :owner
if "%OWNER%"=="none" goto uninstall_entry_done
reg delete "%KEY%" /v %NAME% /f %VIEW% >nul 2>&1
call :owner
if "%OWNER%"=="none" goto uninstall_entry_done
echo ovidrax %BITS%: cannot remove %NAME%; run this as administrator
set "STATUS=1"
exit /b
:uninstall_entry_done
echo ovidrax %BITS%: %NAME% removed
:uninstall_file
rem The file goes too unless another entry of this view still names it (a list that cannot be
rem read keeps it).
set "NAMED_BY="
set "TRIES=0"
:uninstall_list
set /a TRIES+=1
call :query "%KEY%" %VIEW%
if "%QUERY_STATUS%"=="0" goto uninstall_read_list
if "%QUERY_STATUS%"=="1" if exist "%QUERY_OUT%" (
  del "%QUERY_OUT%" >nul 2>&1
  goto uninstall_listed
)
if exist "%QUERY_OUT%" del "%QUERY_OUT%" >nul 2>&1
if %TRIES% lss 5 goto uninstall_list
echo ovidrax %BITS%: cannot read %KEY%; "%FOLDER%\%DLL%" kept
set "STATUS=1"
exit /b
:uninstall_read_list
for /f "usebackq tokens=1,2,*" %%a in ("%QUERY_OUT%") do (
  if /i "%%c"=="%DLL%" set "NAMED_BY=%%a"
  if /i "%%c"=="%FOLDER%\%DLL%" set "NAMED_BY=%%a"
)
del "%QUERY_OUT%" >nul 2>&1
:uninstall_listed
if defined NAMED_BY (
  echo ovidrax %BITS%: "%FOLDER%\%DLL%" kept, %NAMED_BY% still names it
  exit /b
)
if not exist "%FOLDER%\%DLL%" exit /b
del /f "%FOLDER%\%DLL%" >nul 2>&1
if exist "%FOLDER%\%DLL%" (
  echo ovidrax %BITS%: cannot delete "%FOLDER%\%DLL%"; run this as administrator and close the
  echo programs that use the codec
  set "STATUS=1"
  exit /b
)
echo ovidrax %BITS%: "%FOLDER%\%DLL%" deleted
exit /b

rem :owner - who owns vidc.OVRX in the view VIEW: OWNER "none", "us" (it names ovidrax.dll,
rem bare or in FOLDER), "other", or "unknown" when it cannot be read; CURRENT holds the file it
rem names.
:owner
set "OWNER=unknown"
set "CURRENT="
set "TRIES=0"
:owner_again
set /a TRIES+=1
if %TRIES% gtr 5 exit /b
call :query "%KEY%" /v %NAME% %VIEW%
if "%QUERY_STATUS%"=="1" if exist "%QUERY_OUT%" (
  del "%QUERY_OUT%" >nul 2>&1
  set "OWNER=none"
  exit /b
)
if not "%QUERY_STATUS%"=="0" (
  if exist "%QUERY_OUT%" del "%QUERY_OUT%" >nul 2>&1
  goto owner_again
)
for /f "usebackq tokens=1,2,*" %%a in ("%QUERY_OUT%") do (
  if /i "%%a"=="%NAME%" set "CURRENT=%%c"
)
del "%QUERY_OUT%" >nul 2>&1
set "OWNER=other"
if /i "%CURRENT%"=="%DLL%" set "OWNER=us"
if /i "%CURRENT%"=="%FOLDER%\%DLL%" set "OWNER=us"
exit /b

rem :query ARGUMENTS - reg query ARGUMENTS, its output in the new file QUERY_OUT, its exit code in
rem QUERY_STATUS: 0 found, 1 not found (with QUERY_OUT written), anything else: reg did not run.
rem Not through for /f's own command: cmd can fail to start that under load (Wine's: "Can't
rem recognize 'CMD.EXE /C reg query ...'"), and its output is then empty, as for no entry.
:query
set "QUERY_OUT=%TEMP%\ovidrax-reg-%RANDOM%%RANDOM%.txt"
if exist "%QUERY_OUT%" goto query
reg query %* >"%QUERY_OUT%" 2>nul
set "QUERY_STATUS=%ERRORLEVEL%"
exit /b
