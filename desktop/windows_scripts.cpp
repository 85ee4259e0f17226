// Building the PowerShell scripts and `reg` arguments of the Windows integration.
#include "desktop/windows_scripts.h"

#include "core/crypto.h"
#include "core/text.h"

namespace kr {

std::string psEncoded(std::string_view script) {
  std::string bytes;
  auto unit = [&bytes](uint32_t u) {
    bytes += static_cast<char>(u & 0xff);
    bytes += static_cast<char>((u >> 8) & 0xff);
  };
  for (char32_t cp : codePoints(script)) {
    if (cp < 0x10000) {
      unit(cp);
    } else {
      uint32_t v = cp - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3ff));
    }
  }
  return base64Encode(bytes);
}

std::string psQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string firewallRulesScript(const std::string& exePath) {
  return "$p = " + psQuote(exePath) +
         "\n"
         "Get-NetFirewallRule -DisplayName 'Kalmorin CRM*' -ErrorAction SilentlyContinue | "
         "Remove-NetFirewallRule -ErrorAction SilentlyContinue\n"
         "Get-NetFirewallApplicationFilter -Program $p -ErrorAction SilentlyContinue | "
         "Get-NetFirewallRule -ErrorAction SilentlyContinue | "
         "Where-Object { $_.Action -eq 'Block' } | "
         "Remove-NetFirewallRule -ErrorAction SilentlyContinue\n"
         "New-NetFirewallRule -DisplayName 'Kalmorin CRM (TCP)' -Direction Inbound -Action Allow "
         "-Protocol TCP -LocalPort 47816 -Profile Any | Out-Null\n"
         "New-NetFirewallRule -DisplayName 'Kalmorin CRM (UDP)' -Direction Inbound -Action Allow "
         "-Protocol UDP -LocalPort 47817 -Profile Any | Out-Null\n"
         "New-NetFirewallRule -DisplayName 'Kalmorin CRM' -Direction Inbound -Action Allow "
         "-Program $p -Profile Any | Out-Null\n";
}

std::string elevatedScript(std::string_view innerScript) {
  // A refused elevation prompt is an error of Start-Process; it changes nothing.
  return "try { Start-Process powershell -Verb RunAs -WindowStyle Hidden -Wait -ArgumentList "
         "'-NoProfile','-ExecutionPolicy','Bypass','-EncodedCommand','" +
         psEncoded(innerScript) + "' } catch { }\n";
}

std::string firewallCheckScript() {
  return "$r = Get-NetFirewallRule -DisplayName 'Kalmorin CRM (TCP)' -ErrorAction "
         "SilentlyContinue | Where-Object { $_.Enabled -eq 'True' }\n"
         "if ($r) { exit 0 } else { exit 1 }\n";
}

std::string closeWindowsScript() {
  return "Get-CimInstance Win32_Process -Filter \"Name='msedge.exe' OR Name='chrome.exe'\" "
         "-ErrorAction SilentlyContinue | "
         "Where-Object { $_.CommandLine -and "
         "$_.CommandLine.ToLower().Contains('laventa\\window') } | "
         "ForEach-Object { Stop-Process -Id $_.ProcessId -Force -ErrorAction SilentlyContinue }\n";
}

std::vector<std::string> autostartAddArgs(const std::string& exePath, bool agent) {
  std::string command = "\"" + exePath + "\"";
  if (!agent) command += " --background";
  return {"reg", "add", kRunKey, "/v", "KalmorinCRM", "/t", "REG_SZ", "/d", command, "/f"};
}

std::vector<std::string> autostartDeleteArgs() {
  return {"reg", "delete", kRunKey, "/v", "KalmorinCRM", "/f"};
}

std::vector<std::string> autostartQueryArgs() {
  return {"reg", "query", kRunKey, "/v", "KalmorinCRM"};
}

}  // namespace kr
