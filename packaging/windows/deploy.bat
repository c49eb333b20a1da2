@echo off
rem One unattended Kestrovan run in the game's folder, as Task Scheduler
rem starts it. Says when it ran and how it ended, and ends with
rem kestrovan.exe's exit status (0, 1 or 2), or 3 when it stopped before
rem the run. See README.txt.
setlocal

rem ---- Settings: change these -----------------------------------------
rem The game's folder, which holds TWDATA.DAT.
set "GAME=D:\TW2002"
rem The formation: X:0 Defensive, X:1 Toll, X:2 Offensive.
set "MODE=X:1"
rem The maximum fighter count: the run deploys 0 up to one below it.
set "MAXIMUM=M:500"
rem The program: by default the one beside this file.
set "KESTROVAN=%~dp0kestrovan.exe"
rem ----------------------------------------------------------------------

cd /d "%GAME%"
if errorlevel 1 goto no_game_folder
rem Run elsewhere, the program would create a new, empty TWDATA.DAT.
if not exist TWDATA.DAT goto no_data_file
echo deploy.bat: %DATE% %TIME%: "%MODE%" "%MAXIMUM%" in "%GAME%"
rem Input from NUL: after a fatal error the run does not wait for a key.
"%KESTROVAN%" "%MODE%" "%MAXIMUM%" < NUL
set "STATUS=%ERRORLEVEL%"
echo deploy.bat: exit status %STATUS%
exit /b %STATUS%

:no_game_folder
echo deploy.bat: %DATE% %TIME%: cannot change to the game folder "%GAME%"
exit /b 3

:no_data_file
echo deploy.bat: %DATE% %TIME%: no TWDATA.DAT in "%GAME%"
exit /b 3
