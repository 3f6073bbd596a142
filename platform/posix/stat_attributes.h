#pragma once
// What stat tells about a file, as FileAttributes holds it. Internal to the POSIX platform layer.

#include "platform/fs.h"

#include <sys/stat.h>

namespace korvex::platform {

inline FileAttributes attributesOfStat(const struct stat& st, bool ofLink) {
    FileAttributes out;
    out.isFolder = S_ISDIR(st.st_mode);
    out.isRegular = S_ISREG(st.st_mode);
    out.isLink = ofLink && S_ISLNK(st.st_mode);
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.lastWriteSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    out.identity.device = static_cast<std::uint64_t>(st.st_dev);
    out.identity.file = static_cast<std::uint64_t>(st.st_ino);
    out.owner = static_cast<std::uint32_t>(st.st_uid);
    out.group = static_cast<std::uint32_t>(st.st_gid);
    out.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
    return out;
}

} // namespace korvex::platform
