// Notifications on Windows: a toast shown by a hidden PowerShell whose
// script is constant; the texts travel only in the XT and XB variables.
#ifdef _WIN32

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/notification.hpp"
#include "platform/process.hpp"
#include "platform/wide.hpp"

namespace nemta::platform {
namespace {

constexpr wchar_t kScript[] =
    L"[Windows.UI.Notifications.ToastNotificationManager, Windows.UI.Notifications, ContentType = "
    L"WindowsRuntime] | Out-Null;$t = "
    L"[Windows.UI.Notifications.ToastNotificationManager]::GetTemplateContent([Windows.UI."
    L"Notifications.ToastTemplateType]::ToastText02);$x = $t.GetElementsByTagName('text'); "
    L"$x.Item(0).AppendChild($t.CreateTextNode($env:XT)) | Out-Null; "
    L"$x.Item(1).AppendChild($t.CreateTextNode($env:XB)) | "
    L"Out-Null;[Windows.UI.Notifications.ToastNotificationManager]::CreateToastNotifier('Nemta')."
    L"Show([Windows.UI.Notifications.ToastNotification]::new($t))";

// The parent's environment with XT and XB set last, replacing inherited ones.
std::wstring environmentWith(const std::wstring& title, const std::wstring& body) {
  std::wstring block;
  if (wchar_t* env = GetEnvironmentStringsW()) {
    for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
      std::wstring entry(p);
      if (_wcsnicmp(entry.c_str(), L"XT=", 3) == 0 || _wcsnicmp(entry.c_str(), L"XB=", 3) == 0) {
        continue;
      }
      block += entry;
      block += L'\0';
    }
    FreeEnvironmentStringsW(env);
  }
  block += L"XT=" + title + L'\0';
  block += L"XB=" + body + L'\0';
  block += L'\0';
  return block;
}

// A program without a package shows toasts only under an application id the
// system knows: registered once per run for the current user, as a
// desktop program may. A registry that refuses leaves toasts to chance.
void registerAppId() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\AppUserModelId\\Nemta", 0, nullptr, 0,
                      KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  constexpr wchar_t kName[] = L"Nemta";
  RegSetValueExW(key, L"DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(kName),
                 sizeof kName);
  RegCloseKey(key);
}

}  // namespace

void showNotification(const std::string& title, const std::string& body) {
  static std::once_flag registered;
  std::call_once(registered, registerAppId);
  // No PowerShell: nothing happens.
  startInBackground(L"WindowsPowerShell\\v1.0\\powershell.exe",
                    std::wstring(L"-NoProfile -WindowStyle Hidden -Command \"") + kScript + L"\"",
                    environmentWith(toWide(title), toWide(body)));
}

bool notifierReachable() {
  return true;
}

}  // namespace nemta::platform

#endif
