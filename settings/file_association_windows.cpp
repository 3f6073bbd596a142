#include "settings/file_association.h"

#include "platform/shell.h"

namespace korvex::settings {

std::vector<RegistryValue> registryValues(const std::string& programPath) {
    const std::string type(kFileTypeName);
    // No Windows path holds a double quote, so quotes alone keep it one argument.
    const std::string quoted = "\"" + programPath + "\"";
    return {
        {type, "", "GTA IMG archive"},
        // The program's first icon.
        {type + "\\DefaultIcon", "", programPath + ",0"},
        {type + "\\shell\\open\\command", "", quoted + " \"%1\""},
        // The extension last, once the type it names is complete; Korvex is also offered under
        // "Open with" where the user has picked another program for .img.
        {".img\\OpenWithProgids", type, ""},
        {".img", "", type},
    };
}

bool registerImgFiles(const std::string& programPath, const std::string& classes) {
    if (programPath.empty()) return false;
    for (const RegistryValue& v : registryValues(programPath))
        if (!platform::setUserRegistryString(classes + "\\" + v.key, v.name, v.value)) return false;
    platform::announceAssociationChange();
    return true;
}

} // namespace korvex::settings
