#pragma once
// What the Windows shell keeps for the user: the folder for programs' data, the file types
// registered for the user alone (HKEY_CURRENT_USER\Software\Classes), and telling the shell that
// they changed. Windows only; on Linux the desktop's counterparts are plain files and xdg-mime
// (settings/file_association.h).

#ifdef _WIN32

#include <string>

namespace korvex::platform {

// The user's roaming application data folder (FOLDERID_RoamingAppData, what %APPDATA% names);
// empty when the system tells none.
std::string applicationDataFolder();

// Sets the string value `name` (empty: the key's default value) of `key`, a path below
// HKEY_CURRENT_USER such as "Software\\Classes\\.img", creating the key where it is missing.
// Needs no rights beyond the user's own. False with the last error set.
bool setUserRegistryString(const std::string& key, const std::string& name,
                           const std::string& value);

// Removes `key` below HKEY_CURRENT_USER with everything under it; true when it is gone.
bool removeUserRegistryKey(const std::string& key);

// Tells the shell that file associations changed, so Explorer shows the new icon and opens the
// files with the new program without a new logon.
void announceAssociationChange();

} // namespace korvex::platform

#endif
