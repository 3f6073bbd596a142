/*
 * Talks to the Windows shell and the current user's registry for the rest of the program,
 * converting between its UTF-8 strings and UTF-16 at each call. The registry functions store the
 * status a call returned with setLastError before they answer false, since these calls hand back
 * their error code directly.
 */
#include "platform/shell.h"

#include "platform/error.h"
#include "platform/windows/wide.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace korvex::platform {

using windows::narrow;
using windows::widen;

std::string applicationDataFolder() {
    PWSTR folder = nullptr;
    std::string result;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK)
        result = narrow(folder);
    CoTaskMemFree(folder); // also when the call failed
    return result;
}

bool setUserRegistryString(const std::string& key, const std::string& name,
                           const std::string& value) {
    HKEY handle = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, widen(key).c_str(), 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (status == ERROR_SUCCESS) {
        const std::wstring data = widen(value);
        // An empty name becomes a null pointer, which addresses the key's default value. The size
        // is in bytes and includes the terminating null: "ab" gives (2 + 1) * 2 = 6.
        status = RegSetValueExW(handle, name.empty() ? nullptr : widen(name).c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(data.c_str()),
                                static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
    }
    if (status != ERROR_SUCCESS) {
        setLastError(static_cast<std::uint32_t>(status));
        return false;
    }
    return true;
}

bool removeUserRegistryKey(const std::string& key) {
    const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, widen(key).c_str());
    // A key that is already gone counts as removed, so a repeated call succeeds.
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return true;
    setLastError(static_cast<std::uint32_t>(status));
    return false;
}

void announceAssociationChange() {
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

} // namespace korvex::platform
