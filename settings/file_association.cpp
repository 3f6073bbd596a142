#include "settings/file_association.h"

#include "platform/fs.h"

namespace korvex::settings {

namespace {

// Characters that force an Exec argument into quotes (carriage return added to the listed ones:
// it is a control character all the same).
constexpr std::string_view kReservedInExec = " \t\n\r\"'\\><~|&;$*?#()`";

bool isReservedInExec(char c) {
    return kReservedInExec.find(c) != std::string_view::npos;
}

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) without control
// characters other than tab, line feed and carriage return, which have escapes of their own.
bool nameableInDesktopEntry(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7f) return false;
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t code = 0;
        char32_t least = 0;
        if ((b & 0xe0) == 0xc0) {
            length = 2, code = b & 0x1f, least = 0x80;
        } else if ((b & 0xf0) == 0xe0) {
            length = 3, code = b & 0x0f, least = 0x800;
        } else if ((b & 0xf8) == 0xf0) {
            length = 4, code = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xc0) != 0x80) return false;
            code = (code << 6) | (c & 0x3f);
        }
        if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        if (code >= 0x80 && code <= 0x9f) return false; // C1 controls
        i += length;
    }
    return true;
}

std::optional<std::string> absoluteValue(const char* name) {
    auto value = platform::environmentValue(name);
    if (!value || value->empty() || value->front() != '/') return std::nullopt;
    while (value->size() > 1 && value->back() == '/')
        value->pop_back();
    return value;
}

} // namespace

std::string quoteExecArgument(std::string_view argument) {
    bool quote = argument.empty();
    for (const char c : argument)
        quote = quote || isReservedInExec(c);
    std::string out;
    if (quote) out += '"';
    for (const char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
        if (c == '%') out += '%';
    }
    if (quote) out += '"';
    return out;
}

std::string escapeDesktopString(std::string_view value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::optional<std::string> desktopEntryText(std::string_view programPath) {
    if (programPath.empty() || !nameableInDesktopEntry(programPath)) return std::nullopt;
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Version=1.0\n"
                       "Name=";
    text += kFileTypeName;
    text += "\n"
            "Comment=Opens GTA IMG archives in Korvex\n"
            "Exec=";
    text += escapeDesktopString(quoteExecArgument(programPath));
    text += " %f\n"
            "MimeType=";
    text += kImgMimeType;
    text += ";\n"
            // A handler for a file type, not a launcher: it stays out of the menus.
            "NoDisplay=true\n"
            "Terminal=false\n";
    return text;
}

std::string mimeTypeXml() {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"";
    xml += kImgMimeType;
    xml += "\">\n"
           "    <comment>GTA IMG archive</comment>\n"
           "    <generic-icon name=\"package-x-generic\"/>\n"
           // Above the weight of the disk-image type that also claims *.img: the user asked for
           // every .img, the pair layout's data file included, which has no header to go by.
           "    <glob pattern=\"*.img\" weight=\"60\"/>\n"
           // Strong enough to be looked at before the names, so a single-file archive is known
           // by its header whatever it is called and by tools that ignore glob weights.
           "    <magic priority=\"80\">\n"
           "      <match type=\"string\" offset=\"0\" value=\"VER2\"/>\n"
           "    </magic>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
    return xml;
}

std::optional<AssociationFiles> associationFiles() {
    std::optional<std::string> dataHome = absoluteValue("XDG_DATA_HOME");
    if (!dataHome) {
        const auto home = absoluteValue("HOME");
        if (!home) return std::nullopt;
        dataHome = (*home == "/" ? std::string() : *home) + "/.local/share";
    }
    AssociationFiles files;
    files.applicationsFolder = *dataHome + "/applications";
    files.desktopEntry = files.applicationsFolder + "/" + std::string(kDesktopFileName);
    files.mimeSource = *dataHome + "/korvex/" + std::string(kMimeFileName);
    return files;
}

std::vector<std::vector<std::string>> associationCommands(const AssociationFiles& files) {
    return {
        {"xdg-mime", "install", "--mode", "user", files.mimeSource},
        {"xdg-mime", "default", std::string(kDesktopFileName), std::string(kImgMimeType)},
        {"update-desktop-database", "--quiet", files.applicationsFolder},
    };
}

bool associateImgFiles(const std::string& programPath) {
#ifdef _WIN32
    return registerImgFiles(programPath, std::string(kUserClasses));
#else
    const auto files = associationFiles();
    const auto entry = desktopEntryText(programPath);
    if (!files || !entry) return false;
    const std::string mimeFolder(files->mimeSource, 0, files->mimeSource.rfind('/'));
    if (!platform::makeFolders(files->applicationsFolder) || !platform::makeFolders(mimeFolder))
        return false;
    if (!platform::writeFileAtomically(files->desktopEntry, *entry) ||
        !platform::writeFileAtomically(files->mimeSource, mimeTypeXml()))
        return false;
    return platform::startDetachedInTurn(associationCommands(*files));
#endif
}

bool associateImgFiles() {
    return associateImgFiles(platform::executablePath());
}

} // namespace korvex::settings
