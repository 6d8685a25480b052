#include "HelperFileRights.h"

#include "SetClockProtocol.h"

#include <cstdio>
#include <sys/stat.h>

THelperFileRights ReadHelperFileRights(const std::string &path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return {true, info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777)};
}

std::string GrantClockRightAdvice(const std::string &path, const THelperFileRights &rights) {
    const std::string setcap = "sudo setcap cap_sys_time+ep " + path;
    // As the package's post-installation script has it: root's, and others may not run it.
    if (!rights.Found || (rights.Owner == 0 && (rights.Mode & 0001) == 0)) return "run: " + setcap;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(rights.Mode));
    const std::string owner = rights.Owner == 0 ? "root" : "UID " + std::to_string(rights.Owner);
    const std::string group = kClockHelperGroup;
    return "as it stands (owner " + owner + ", GID " + std::to_string(rights.Group) + ", mode " +
           mode + ") the right would reach users outside " + group + " - run: getent group " +
           group + " >/dev/null || sudo groupadd --system " + group + "; sudo chown root:" + group +
           " " + path + " && sudo chmod 0750 " + path + " && " + setcap;
}
