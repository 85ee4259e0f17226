// The command texts of the Windows integration: PowerShell scripts for the firewall and for
// closing the app windows, the encoded-command form PowerShell takes them in, and the `reg`
// arguments of autostart. Plain text building, so it is checked on every platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kr {

// PowerShell's -EncodedCommand form: the script as UTF-16 little-endian bytes, in Base64.
std::string psEncoded(std::string_view script);
// A PowerShell single-quoted string: single quotes inside are doubled.
std::string psQuote(std::string_view text);

// Renews the three inbound rules "Kalmorin CRM (TCP)" (47816), "Kalmorin CRM (UDP)" (47817)
// and "Kalmorin CRM" (the program), after removing earlier ones and Block rules of the program.
std::string firewallRulesScript(const std::string& exePath);
// Runs an inner script elevated (the user is asked), hidden, and waits for it.
std::string elevatedScript(std::string_view innerScript);
// Ends with status 0 when the enabled rule "Kalmorin CRM (TCP)" exists, 1 otherwise.
std::string firewallCheckScript();
// Stops every msedge.exe or chrome.exe whose command line names the app window's profile.
std::string closeWindowsScript();

inline constexpr const char* kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// `reg` arguments that write, delete and query the autostart value "KalmorinCRM".
std::vector<std::string> autostartAddArgs(const std::string& exePath, bool agent);
std::vector<std::string> autostartDeleteArgs();
std::vector<std::string> autostartQueryArgs();

}  // namespace kr
