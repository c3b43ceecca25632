#pragma once
// Start-up work that needs no window: folders and edition settings.

#include "core/u_Global.h"

#include <filesystem>
#include <string>

namespace kv {

struct TStartup {
    TsetInfo setInfo;
    std::string title;       // application title
    std::string splashImage; // bytes of start.jpg from the archive; empty when none
    std::string warning;     // set when the edition-settings archive could not be read
};

// Reads the edition settings from the "setinfo" archive of the program
// folder and composes the title with Version.ini. A missing archive, a
// missing setinfo.ini or a missing Version.ini give the defaults.
TStartup LoadEditionSettings(const std::filesystem::path& programFolder,
                             const TSecuritySettings& security, const std::string& fallbackTitle);

// Packs the files of `sourceFolder` (setinfo.ini, start.jpg) into an
// edition-settings archive.
void PackEditionSettings(const std::filesystem::path& sourceFolder,
                         const std::filesystem::path& target, const TSecuritySettings& security);

} // namespace kv
