#pragma once

// Who may run the clock helper's file, as the advice on a missing right must see it first: the
// capability goes with the file, so "setcap" on a file that every user may run (a build tree's
// or "cmake --install"'s 0755), or whose owner is not root (who may make it so later), would let
// every user set the clock. Such a file is given to root and the group dcf77-clock, mode 0750,
// before its capability, as the package's post-installation script insists. Read with stat
// alone: the helper looks up no user or group database, which could load libraries into it.

#include <string>
#include <sys/types.h>

struct THelperFileRights {
    bool Found = false;
    uid_t Owner = 0;
    gid_t Group = 0;
    mode_t Mode = 0; // the permission bits
};

THelperFileRights ReadHelperFileRights(const std::string &path);

// The commands that give the file the right to set the clock and give it to nobody else:
// "run: sudo setcap cap_sys_time+ep PATH" for a file of root's that others may not run (nor a
// file that cannot be looked at); else
// why not yet, and the group (made if missing), the owner and the mode first.
std::string GrantClockRightAdvice(const std::string &path, const THelperFileRights &rights);
