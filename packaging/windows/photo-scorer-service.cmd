@echo off
rem Runs photo-scorer for catalogue programs on 127.0.0.1, port 8797, with the files
rem beside this one; Task Scheduler starts it at logon (see README.txt). Settings, each
rem optional, from the environment:
rem   PHOTO_SCORER_MODEL  the ONNX model (default: demo-quality.onnx beside this file)
rem   PHOTO_SCORER_CACHE  the score cache (default: %LOCALAPPDATA%\photo-scorer\service-scores.sqlite)
rem   PHOTO_SCORER_PORT   the port (default: 8797, where the client looks for a service)
rem The service's messages are appended to %LOCALAPPDATA%\photo-scorer\service.log.
setlocal
set "here=%~dp0"
set "folder=%LOCALAPPDATA%\photo-scorer"
if not defined PHOTO_SCORER_MODEL set "PHOTO_SCORER_MODEL=%here%demo-quality.onnx"
if not defined PHOTO_SCORER_CACHE set "PHOTO_SCORER_CACHE=%folder%\service-scores.sqlite"
if not defined PHOTO_SCORER_PORT set "PHOTO_SCORER_PORT=8797"
if not exist "%folder%" mkdir "%folder%"
"%here%photo-scorer.exe" --port %PHOTO_SCORER_PORT% --require-model --apply-orientation --model "%PHOTO_SCORER_MODEL%" --lib "%here%onnxruntime.dll" --cache "%PHOTO_SCORER_CACHE%" 2>> "%folder%\service.log"
