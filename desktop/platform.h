// What the desktop program needs of the operating system: the tray icon, the app window,
// autostart, the firewall, starting programs and the host name. One implementation file per
// platform: platform_linux.cpp (stand-ins) and platform_windows.cpp.
#pragma once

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

// Stops the tunnel and the bot, closes the app windows, removes the tray icon and ends the
// process with status 0 after 200 milliseconds.
[[noreturn]] void quitAll();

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

// The app window's browser profile folder under the cache folder: "…/Laventa/window", with
// "-chrome" appended for Chrome so Chrome and Edge keep separate profiles.
std::string windowProfile(const std::string& cacheBase, bool chrome);
// The six arguments the app window's browser is started with.
std::vector<std::string> windowArgs(const std::string& url, const std::string& profile);

}  // namespace kr
