/*
 * Reads the update site from the Site setting and builds the fetched addresses by appending fixed
 * paths to it; UpdateSite drops trailing slashes, so a single slash joins site and path.
 */
#include "startup/update_site.h"

#include "common/failure.h"
#include "common/files.h"
#include "settings/ini.h"

namespace tally {
namespace {

constexpr const char* kBlanks = " \t\r\n";

}  // namespace

std::string UpdateSite(const ProgramFolder& folder) {
    std::string site;
    try {
        site =
            IniFiles().Read(kUpdateSection, kUpdateSiteKey, folder.SettingsFile(kConfigFileName));
    } catch (const RuntimeError&) {
        // Nothing can be known of a site that cannot be read.
        return {};
    }
    if (site == kIniNotFound)
        return {};
    const size_t first = site.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return {};
    // Trims the blanks, then every trailing slash: for " x.org/ \n" first is 1 and the last
    // non-blank is the slash at 6, giving "x.org/" and then "x.org".
    site = site.substr(first, site.find_last_not_of(kBlanks) - first + 1);
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    return site;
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
