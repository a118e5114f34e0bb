#include "startup/update_site.h"

#include "common/files.h"
#include "settings/ini.h"

namespace tally {
namespace {

constexpr const char* kBlanks = " \t\r\n";

}  // namespace

std::string UpdateSite(const ProgramFolder& folder) {
    std::string site;
    try {
        site = IniRead(kUpdateSection, kUpdateSiteKey, folder.File(kConfigFileName));
    } catch (...) {
        // An unreadable config.ini is no reason to skip the update check.
        site.clear();
    }
    if (site == kIniNotFound)
        site.clear();
    const size_t first = site.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return kDefaultUpdateSite;
    site = site.substr(first, site.find_last_not_of(kBlanks) - first + 1);
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    return site.empty() ? std::string(kDefaultUpdateSite) : site;
}

std::string DescriptorAddress(const std::string& site) {
    return site + kDescriptorPath;
}

std::string NotesAddress(const std::string& site) {
    return site + "/" + kNotesFileName;
}

std::string ManualDownloadAddress(const std::string& site) {
    return site + kManualDownloadPage;
}

}  // namespace tally
