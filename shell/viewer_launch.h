#pragma once
// Opening a file in the desktop's viewer: the command line "START " and the file's path is handed to
// the launcher, which opens the path with the desktop's document opener.

#include <QByteArray>

#include <functional>
#include <vector>

// What the launcher answers: values below 32 are failures, each with its meaning.
enum LaunchResult : int {
    kLaunchFileNotFound = 2,   // an empty path, or a file that does not exist
    kLaunchOpenerFailed = 11,  // the opener could not be started, or it failed
    kLaunchNoAssociation = 31, // the desktop has no opener, or none for this kind of file
    kLaunchStarted = 33,
};

// The show mode of the viewer's window, as the view commands ask for it.
inline constexpr int kShowMaximized = 3;

// Starts commandLine; on failure, and when reportFailure is set, beeps and shows the error box with
// the command line and the launcher's code. Answers whether the launch succeeded.
bool RunCommand(bool reportFailure, const QByteArray& commandLine, int showMode);

// The same, but a failure is first offered to instead, with the launcher's code: where instead answers
// true it has dealt with it, and nothing is reported.
bool RunCommand(bool reportFailure, const QByteArray& commandLine, int showMode,
                const std::function<bool(int result)>& instead);

// The text's bytes followed by one 0x00.
std::vector<char> CopyToCString(const QByteArray& text);

// The launcher itself. "START path" opens path with xdg-open, started directly (never through a
// shell, so no file name can run anything) with the path, or for a name that is not UTF-8 its
// file:// URL, as its one argument. It waits for the opener a short while only: some openers stay
// until the viewer closes, and those count as started. The show mode is not something xdg-open takes.
int Launch(const char* commandLine, int showMode);

// A file:// URL for path, every byte outside the unreserved characters and '/' percent-encoded.
QByteArray FileUrl(const QByteArray& path);
