// The Windows implementation of the desktop platform layer: the tray icon (user32, shell32),
// Chrome or Edge in app mode, `reg` for autostart, PowerShell for the firewall and for closing
// the app windows, explorer and the URL handler. The script and argument texts it runs are
// built (and tested on both systems) in windows_scripts.cpp.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/env.h"
#include "core/settings.h"
#include "core/wide.h"
#include "desktop/chores.h"
#include "desktop/line_reader.h"
#include "desktop/platform.h"
#include "desktop/windows_scripts.h"

namespace kr {
namespace {

// One argument quoted by the rules CommandLineToArgvW reads back.
std::wstring quoteArg(const std::wstring& a) {
  if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      slashes++;
      continue;
    }
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

// A program named without a folder is one of Windows' own ("reg", "powershell", "rundll32",
// "explorer"): started by its full path in the system folders, so that a file of that name in
// the program's folder or the current one is never run in its place.
std::wstring programPath(const std::string& name) {
  if (name.find_first_of("\\/") != std::string::npos) return widen(name);
  wchar_t dir[MAX_PATH] = {};
  if (name == "explorer") {
    GetWindowsDirectoryW(dir, MAX_PATH);
    return std::wstring(dir) + L"\\explorer.exe";
  }
  GetSystemDirectoryW(dir, MAX_PATH);
  if (name == "powershell") return std::wstring(dir) + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
  return std::wstring(dir) + L"\\" + widen(name) + L".exe";
}

// Starts a program hidden and without a console window. With a wait, its exit code, or -1
// when it could not start or did not end within waitMs; without one, 0 once started.
int runHidden(const std::vector<std::string>& argv, bool wait, DWORD waitMs = INFINITE) {
  if (argv.empty()) return -1;
  std::wstring app = programPath(argv[0]);
  std::wstring cmd;
  for (const std::string& a : argv) {
    if (!cmd.empty()) cmd += L' ';
    cmd += quoteArg(widen(a));
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &si, &pi)) {
    return -1;
  }
  int code = 0;
  if (wait) {
    if (WaitForSingleObject(pi.hProcess, waitMs) == WAIT_OBJECT_0) {
      DWORD c = 0;
      GetExitCodeProcess(pi.hProcess, &c);
      code = static_cast<int>(c);
    } else {
      code = -1;
    }
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

int runPowerShell(const std::string& script, DWORD waitMs = INFINITE) {
  return runHidden(
      {"powershell", "-NoProfile", "-WindowStyle", "Hidden", "-EncodedCommand", psEncoded(script)},
      true, waitMs);
}

// Tray state. The tray lock guards the two marks; the handles are set once by the tray task.
std::mutex trayMu;
bool trayIsActive = false;
bool balloonShown = false;
HWND trayWnd = nullptr;
// The tray loop's thread, joined by trayRemove once its message loop has been told to end.
std::thread trayThread;
std::atomic<DWORD> trayThreadId{0};
std::atomic<bool> trayLoopEnded{false};
HICON trayIcon = nullptr;
UINT taskbarCreated = 0;
constexpr UINT kTrayMessage = WM_APP + 1;

NOTIFYICONDATAW notifyIconData() {
  NOTIFYICONDATAW n{};
  n.cbSize = sizeof n;  // 976 bytes
  n.hWnd = trayWnd;
  n.uID = 1;
  n.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  n.uCallbackMessage = kTrayMessage;
  n.hIcon = trayIcon;
  wcsncpy_s(n.szTip, L"CRM Kalmorin", _TRUNCATE);
  return n;
}

void openLocalWindow() {
  runLater([] { openWindow("http://" + settings().localAddress + "/"); });
}

void showTrayMenu(HWND wnd) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 1, L"Открыть CRM Kalmorin");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, 2, L"Выход");
  POINT pt{};
  GetCursorPos(&pt);
  SetForegroundWindow(wnd);
  UINT cmd = TrackPopupMenu(menu, 0x122, pt.x, pt.y, 0, wnd, nullptr);
  PostMessageW(wnd, WM_NULL, 0, 0);
  DestroyMenu(menu);
  if (cmd == 1) return openLocalWindow();
  if (cmd != 2) return;
  bool server;
  {
    MutexLock lock(runConfig().mu);
    server = runConfig().config.mode == kModeServer;
  }
  if (server) {
    int answer = MessageBoxW(wnd,
                             L"Это главный компьютер. После выхода агенты, сайт и Telegram-бот не "
                             L"смогут работать с CRM, пока вы снова не запустите программу.\n\n"
                             L"Закрыть CRM Kalmorin полностью?",
                             L"CRM Kalmorin", 0x40024);
    if (answer != IDYES) return;
  }
  quitAll();  // only asks: the desktop run ends the tray loop through trayRemove
}

LRESULT CALLBACK trayProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kTrayMessage) {
    switch (LOWORD(lp)) {
      case WM_CONTEXTMENU:
      case WM_RBUTTONUP:
        showTrayMenu(wnd);
        break;
      case WM_LBUTTONUP:
      case WM_LBUTTONDBLCLK:
        openLocalWindow();
        break;
    }
    return 0;
  }
  if (taskbarCreated != 0 && msg == taskbarCreated) {
    NOTIFYICONDATAW n = notifyIconData();
    Shell_NotifyIconW(NIM_ADD, &n);
    return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

// The tray task: window messages arrive on the thread that made the window.
void trayTask(std::promise<bool>* ready) {
  trayThreadId = GetCurrentThreadId();
  HINSTANCE module = GetModuleHandleW(nullptr);
  trayIcon = static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  if (!trayIcon) trayIcon = LoadIconW(nullptr, IDI_APPLICATION);
  taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = trayProc;
  wc.hInstance = module;
  wc.lpszClassName = L"KalmorinTray";
  RegisterClassExW(&wc);
  trayWnd = CreateWindowExW(0, L"KalmorinTray", L"CRM Kalmorin", 0, 0, 0, 0, 0, nullptr, nullptr,
                            module, nullptr);
  if (!trayWnd) {
    ready->set_value(false);
    return;
  }
  NOTIFYICONDATAW n = notifyIconData();
  Shell_NotifyIconW(NIM_ADD, &n);
  {
    std::lock_guard<std::mutex> lock(trayMu);
    trayIsActive = true;
  }
  ready->set_value(true);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

std::string profileBase() {
  std::string local = env("LOCALAPPDATA");
  if (!local.empty()) return local;
  wchar_t tmp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, tmp);
  return narrow(tmp);
}

bool fileExists(const std::string& path) {
  DWORD a = GetFileAttributesW(widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

void startTray() {
  auto ready = std::make_shared<std::promise<bool>>();  // outlives a wait that times out
  std::future<bool> done = ready->get_future();
  trayThread = std::thread([ready] {
    trayTask(ready.get());
    trayLoopEnded = true;
  });
  done.wait_for(std::chrono::seconds(3));
}

bool trayActive() {
  std::lock_guard<std::mutex> lock(trayMu);
  return trayIsActive;
}

void trayNotifyHidden() {
  {
    std::lock_guard<std::mutex> lock(trayMu);
    if (!trayIsActive || balloonShown) return;
    balloonShown = true;
  }
  NOTIFYICONDATAW n = notifyIconData();
  n.uFlags |= NIF_INFO;
  n.dwInfoFlags = NIIF_INFO;
  wcsncpy_s(n.szInfoTitle, L"CRM Kalmorin работает", _TRUNCATE);
  wcsncpy_s(n.szInfo,
            L"Программа свёрнута сюда, к часам. Открыть — щёлкните по значку. Закрыть полностью "
            L"— правая кнопка → «Выход».",
            _TRUNCATE);
  Shell_NotifyIconW(NIM_MODIFY, &n);
}

void trayRemove() {
  bool was;
  {
    std::lock_guard<std::mutex> lock(trayMu);
    was = trayIsActive;
    trayIsActive = false;
  }
  if (was) {
    NOTIFYICONDATAW n = notifyIconData();
    Shell_NotifyIconW(NIM_DELETE, &n);
  }
  if (!trayThread.joinable()) return;
  // The loop may still be starting (a slow start-up outlasted startTray's wait): keep telling
  // it until its thread has a queue, which is when the message gets through.
  while (!trayLoopEnded && !PostThreadMessageW(trayThreadId, WM_QUIT, 0, 0)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  trayThread.join();
}

void stopPlatform() {}

bool startDetached(const std::vector<std::string>& argv) {
  return runHidden(argv, false) == 0;
}

struct Proc {
  HANDLE process = nullptr;
  HANDLE job = nullptr;  // holds what the program starts, so that a kill reaches it too
  HANDLE out = nullptr;  // read end of the output pipe
  DWORD pid = 0;
  LineReader lines;
  // A process handle keeps its id from being reused, so the lock only orders kill and wait.
  std::mutex mu;
  bool reaped = false;
  ~Proc() {
    if (out) CloseHandle(out);
    if (job) CloseHandle(job);
    if (process) CloseHandle(process);
  }
};

std::shared_ptr<Proc> startPiped(const std::vector<std::string>& argv, std::string* err) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) {
    *err = "CreatePipe: " + std::to_string(GetLastError());
    return nullptr;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  std::wstring cmd;
  for (const std::string& a : argv) {
    if (!cmd.empty()) cmd += L' ';
    cmd += quoteArg(widen(a));
  }
  // Only the pipe is handed to the program, not every inheritable handle of this process.
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attrBuf(size);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
  InitializeProcThreadAttributeList(attrs, 1, 0, &size);
  UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &writeEnd, sizeof writeEnd,
                            nullptr, nullptr);
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = nullptr;
  si.StartupInfo.hStdOutput = writeEnd;
  si.StartupInfo.hStdError = writeEnd;
  si.lpAttributeList = attrs;
  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessW(widen(argv.empty() ? "" : argv[0]).c_str(), cmd.data(), nullptr, nullptr,
                           TRUE, CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                           &si.StartupInfo, &pi);
  DWORD code = GetLastError();
  DeleteProcThreadAttributeList(attrs);
  CloseHandle(writeEnd);
  if (!ok) {
    CloseHandle(readEnd);
    *err = "CreateProcess: " + std::to_string(code);
    return nullptr;
  }
  CloseHandle(pi.hThread);
  auto p = std::make_shared<Proc>();
  p->process = pi.hProcess;
  p->pid = pi.dwProcessId;
  p->out = readEnd;
  p->job = CreateJobObjectW(nullptr, nullptr);
  if (p->job) AssignProcessToJobObject(p->job, p->process);
  return p;
}

int64_t procId(const Proc& p) {
  return p.pid;
}

bool readLine(Proc& p, std::string* line) {
  return p.lines.next(
      [&](char* buf, size_t size) -> size_t {
        DWORD n = 0;
        return ReadFile(p.out, buf, static_cast<DWORD>(size), &n, nullptr) ? n : 0;
      },
      line);
}

void waitProc(Proc& p) {
  WaitForSingleObject(p.process, INFINITE);
  std::lock_guard<std::mutex> lock(p.mu);
  p.reaped = true;
}

void killProc(Proc& p) {
  std::lock_guard<std::mutex> lock(p.mu);
  if (p.reaped) return;
  if (p.job) TerminateJobObject(p.job, 1);
  TerminateProcess(p.process, 1);
}

void killLeftover(int64_t pid, const std::string& program) {
  if (pid <= 0 || pid == GetCurrentProcessId()) return;
  HANDLE h = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                         static_cast<DWORD>(pid));
  if (!h) return;
  wchar_t buf[32768] = {};
  DWORD n = 32768;
  // A restarted computer may have given the id to an unrelated program.
  if (QueryFullProcessImageNameW(h, 0, buf, &n) &&
      CompareStringOrdinal(buf, static_cast<int>(n), widen(program).c_str(), -1, TRUE) ==
          CSTR_EQUAL) {
    TerminateProcess(h, 1);
  }
  CloseHandle(h);
}

void openWindow(const std::string& url) {
  const char* browsers[] = {"Google\\Chrome\\Application\\chrome.exe",
                            "Microsoft\\Edge\\Application\\msedge.exe"};
  for (const char* rel : browsers) {
    for (const char* base : {"ProgramFiles(x86)", "ProgramFiles", "LocalAppData"}) {
      std::string dir = env(base);
      if (dir.empty()) continue;
      std::string path = dir + "\\" + rel;
      if (!fileExists(path)) continue;
      bool chrome = std::string(rel).find("Chrome") != std::string::npos;
      std::vector<std::string> argv{path};
      for (std::string& a : windowArgs(url, windowProfile(profileBase(), chrome))) {
        argv.push_back(std::move(a));
      }
      startDetached(argv);
      return;
    }
  }
  startDetached({"rundll32", "url.dll,FileProtocolHandler", url});
}

void closeAppWindows() {
  runPowerShell(closeWindowsScript(), 8000);
}

void setAutostart(bool on, bool agent) {
  runHidden(on ? autostartAddArgs(exePath(), agent) : autostartDeleteArgs(), true);
}

bool getAutostart() {
  return runHidden(autostartQueryArgs(), true) == 0;
}

void ensureFirewall() {
  runPowerShell(elevatedScript(firewallRulesScript(exePath())));
}

bool firewallOK() {
  return runPowerShell(firewallCheckScript()) == 0;
}

void openFolder(const std::string& path) {
  startDetached({"explorer", path});
}

void openLink(const std::string& link) {
  startDetached({"rundll32", "url.dll,FileProtocolHandler", link});
}

std::string hostName() {
  wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(buf, &n)) return "";
  return narrow(std::wstring(buf, n));
}

std::string exePath() {
  wchar_t buf[32768] = {};
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  return narrow(std::wstring(buf, n));
}

}  // namespace kr
