// What the desktop program needs of the operating system: the tray icon, the app window,
// autostart, the firewall, starting programs and the host name. One implementation file per
// platform: platform_linux.cpp (stand-ins) and platform_windows.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kr {

// Tray icon. `startTray` returns when the icon is up or failed, after at most 3 seconds.
// On Linux there is no tray: it returns at once and `trayActive` stays false, so the
// watchdog ends a computer that is not the main computer once its window is gone.
void startTray();
bool trayActive();
// Shows the "still running" balloon, once per process.
void trayNotifyHidden();
void trayRemove();

// Asks the desktop run to end (quit.h): it stops the tunnel, the bot and every background task,
// closes the app windows, removes the tray icon and returns from main with status 0. Returns at
// once; safe from any thread.
void quitAll();
// Ends what the platform layer runs in the background, once the program is quitting.
void stopPlatform();

// Opens the interface at the address in an app window of its own browser profile; when no
// such browser exists, in the default browser. Also prints the address so it can be opened
// by hand. Failures are ignored.
void openWindow(const std::string& url);
// Ends the app windows' browser processes (found by their profile folder), waiting at most
// 8 seconds.
void closeAppWindows();

// Starting with the user's session: a main computer or one not set up starts in the
// background, an agent computer with its window.
void setAutostart(bool on, bool agent);
bool getAutostart();

// Opens the office-network ports of the main computer; on Windows the user confirms it.
void ensureFirewall();
bool firewallOK();

// Shows a folder in the file manager; does not wait.
void openFolder(const std::string& path);
// Hands a link (tg://…, https://…) to the system's handler for it; does not wait.
void openLink(const std::string& link);

// The computer's name; "" when it cannot be read.
std::string hostName();
// The running program's full path.
std::string exePath();

// Starts a program without waiting for it; false when it could not be started.
bool startDetached(const std::vector<std::string>& argv);

// A program started hidden whose standard output and standard error arrive through one pipe.
// Shared between the task that reads its output and waits for it and the one that may kill it;
// the platform file defines it.
struct Proc;
// Starts the program at argv[0] hidden, without a console window and without standard input;
// nullptr with `err` set when it could not be started.
std::shared_ptr<Proc> startPiped(const std::vector<std::string>& argv, std::string* err);
int64_t procId(const Proc& p);
// The next line of output without its line end; false once the output has ended. One reader.
bool readLine(Proc& p, std::string* line);
// Waits until the program has ended; afterwards killProc does nothing.
void waitProc(Proc& p);
// Ends the program (and what it started) at once, unless it has already been waited for.
void killProc(Proc& p);
// Ends the process with this id when it exists and runs the program at `program`: a tunnel
// program left by an earlier run. An id that now names another program is left alone.
void killLeftover(int64_t pid, const std::string& program);

// The app window's browser profile folder under the cache folder: "…/Laventa/window", with
// "-chrome" appended for Chrome so Chrome and Edge keep separate profiles.
std::string windowProfile(const std::string& cacheBase, bool chrome);
// The six arguments the app window's browser is started with.
std::vector<std::string> windowArgs(const std::string& url, const std::string& profile);

}  // namespace kr
