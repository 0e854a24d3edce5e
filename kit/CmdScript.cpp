// SPDX-License-Identifier: GPL-3.0-or-later
// BASE.join.cmd: the join for Windows' cmd. Sizes by %~z, digests by
// certutil, the bytes by copy /b; a name-imbedded set's first piece is
// copied from after its header by Windows PowerShell, which every supported
// Windows has and cmd has nothing for. Names (which requireKitNames keeps
// to printable ASCII without % ! ^ " and Windows' reserved characters)
// always stand in double quotes, where & | < > ( ) are plain text, and
// delayed expansion is off so that nothing in them is expanded; no name
// stands in a comment line or in a for /f command. ren never replaces a
// file, so the joined file takes its name only if the name is free.
#include "JoinKit.h"

#include <string>

namespace kestrix {

namespace {

std::string crlf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

constexpr std::string_view kHead = R"CMD(@echo off
rem Joins the pieces beside this script back into the file they were chopped
rem from, checking every piece first. Written by Kestrix with the pieces.
rem Run it in a Command Prompt, so that its messages stay in view, with the
rem name to join into, by default the original's. An existing file is never
rem replaced.
setlocal EnableExtensions DisableDelayedExpansion
cd /d "%~dp0" || exit /b 1
)CMD";

// After the set's values and its size checks.
constexpr std::string_view kAfterSizes = R"CMD(if defined FAILED goto :incomplete
set "HASHER="
where certutil >nul 2>nul && set "HASHER=certutil"
if not defined HASHER goto :nohasher
echo Checking the pieces' SHA-256 checksums with certutil ...
)CMD";

constexpr std::string_view kBeforeJoin = R"CMD(if defined FAILED goto :damaged
goto :join
:nohasher
echo certutil was not found: the pieces are checked by their sizes only.
:join
if exist "%PART%" del /f /q "%PART%" >nul 2>nul
if exist "%PART%" goto :cannotcreate
echo Joining into "%OUT%" ...
)CMD";

constexpr std::string_view kTail = R"CMD(set "GOT="
for %%f in ("%PART%") do set "GOT=%%~zf"
if not "%GOT%"=="%TOTAL%" goto :wrongsize
if not defined HASHER goto :publish
call :digestof "%PART%"
if /i not "%HASH%"=="%WHOLE%" goto :wrongdigest
:publish
ren "%PART%" "%OUT%" >nul 2>nul || goto :cannotname
if defined HASHER echo Joined "%OUT%": %TOTAL% bytes, its SHA-256 checksum the original's.
if not defined HASHER echo Joined "%OUT%": %TOTAL% bytes; certutil was not found to check its bytes.
exit /b 0

:exists
echo "%OUT%" already exists and is not replaced. Move it away, or give another name: "%~nx0" NAME
exit /b 1
:incomplete
echo Nothing was joined: the set is not complete. Fetch the pieces named above again.
exit /b 1
:damaged
echo Nothing was joined: fetch the pieces named above again.
exit /b 1
:cannotcreate
echo Cannot create "%PART%" in this folder: nothing was joined.
exit /b 1
:nopowershell
echo Windows PowerShell was not found: it copies the first piece from after the name at its start.
echo Nothing was joined; join with Kestrix instead.
exit /b 1
:joinfailed
del /f /q "%PART%" >nul 2>nul
echo Joining failed - is the disk full? Nothing was joined.
exit /b 1
:wrongsize
del /f /q "%PART%" >nul 2>nul
echo The joined file holds %GOT% bytes, not %TOTAL%: nothing was joined.
exit /b 1
:wrongdigest
del /f /q "%PART%" >nul 2>nul
echo The joined file's SHA-256 checksum is not the original's: nothing was joined.
exit /b 1
:cannotname
del /f /q "%PART%" >nul 2>nul
echo Cannot name the joined file "%OUT%" - did it appear meanwhile? Nothing was joined.
exit /b 1

:checksize
if not exist "%~1" (
    echo The piece "%~nx1" is missing.
    set "FAILED=1"
    goto :eof
)
if not "%~z1"=="%~2" (
    echo The piece "%~nx1" holds %~z1 bytes, not %~2: it is damaged or incomplete.
    set "FAILED=1"
)
goto :eof

:checkdigest
call :digestof "%~1"
if /i not "%HASH%"=="%~2" (
    echo The piece "%~nx1" is damaged: its SHA-256 checksum is not the one it was written with.
    set "FAILED=1"
)
goto :eof

rem HASH: the SHA-256 of the file, from the line after certutil's first
rem (older certutils put blanks between the digits). Read back from a file
rem so that no name stands in a for /f command.
:digestof
set "HASH="
set "HASHOUT=%TEMP%\kestrix-join-%RANDOM%%RANDOM%.txt"
certutil -hashfile "%~1" SHA256 >"%HASHOUT%" 2>nul || goto :digestdone
for /f "usebackq skip=1 delims=" %%h in ("%HASHOUT%") do if not defined HASH set "HASH=%%h"
if defined HASH set "HASH=%HASH: =%"
:digestdone
del /f /q "%HASHOUT%" >nul 2>nul
goto :eof
)CMD";

std::string cmdQuoted(std::string_view name)
{
    return "\"" + std::string(name) + "\"";
}

} // namespace

std::string cmdJoinScript(const KitSet& set)
{
    std::string text(kHead);
    text += "set \"NAME=" + set.joinedName +
            "\"\n"
            "set \"TOTAL=" +
            std::to_string(set.joinedSize) +
            "\"\n"
            "set \"WHOLE=" +
            set.joinedSha256 +
            "\"\n"
            "set \"OUT=%NAME%\"\n"
            "if not \"%~1\"==\"\" set \"OUT=%~nx1\"\n"
            "set \"PART=.%OUT%.kestrix-part\"\n"
            "if exist \"%OUT%\" goto :exists\n"
            "set \"FAILED=\"\n";
    for (const KitPiece& piece : set.pieces)
        text += "call :checksize " + cmdQuoted(".\\" + piece.name) + " " + std::to_string(piece.size) + "\n";
    text += kAfterSizes;
    for (const KitPiece& piece : set.pieces)
        text += "call :checkdigest " + cmdQuoted(".\\" + piece.name) + " " + piece.sha256 + "\n";
    text += kBeforeJoin;
    for (std::size_t i = 0; i < set.pieces.size(); ++i) {
        const std::string piece = cmdQuoted(".\\" + set.pieces[i].name);
        if (i == 0 && set.headerLength > 0) {
            // The environment carries the names, so none stands in
            // PowerShell's command.
            text +=
                "where powershell >nul 2>nul || goto :nopowershell\n"
                "set \"KESTRIX_FROM=%~dp0" +
                set.pieces[i].name +
                "\"\n"
                "set \"KESTRIX_TO=%~dp0%PART%\"\n"
                "powershell -NoProfile -NonInteractive -Command \"trap { exit 1 }; "
                "$i = [IO.File]::OpenRead($env:KESTRIX_FROM); "
                "$o = [IO.File]::Open($env:KESTRIX_TO, 'CreateNew'); "
                "$i.Position = " +
                std::to_string(set.headerLength) +
                "; $i.CopyTo($o); "
                "$o.Close(); $i.Close(); exit 0\" || goto :joinfailed\n";
        } else if (i == 0) {
            text += "copy /b " + piece + " \"%PART%\" >nul || goto :joinfailed\n";
        } else {
            text += "copy /b \"%PART%\"+" + piece + " \"%PART%\" >nul || goto :joinfailed\n";
        }
    }
    text += kTail;
    return crlf(text);
}

} // namespace kestrix
