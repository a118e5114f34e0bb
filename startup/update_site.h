#pragma once
// Where the update check looks: the update site is a setting (config.ini in the settings
// folder, section [Update], key "Site"). Without it there is no update check: no site can be
// assumed. A site without a scheme is fetched over https; "http://host:port" is used as given
// (local trials and tests).

#include <string>

#include "common/files.h"

namespace tally {

inline constexpr const char* kUpdateSection = "Update";
inline constexpr const char* kUpdateSiteKey = "Site";

inline constexpr const char* kDescriptorPath = "/current.txt";
inline constexpr const char* kNotesFileName = "tallyhandnew.txt";
inline constexpr const char* kManualDownloadPage = "/programs.html";

// The site as set (blanks around it and trailing slashes dropped), or an empty text when none is
// set (no config.ini, no key, an empty or blank value, or a config.ini that cannot be read):
// then there is no update check.
std::string UpdateSite(const ProgramFolder& folder);

std::string DescriptorAddress(const std::string& site);      // site + "/current.txt"
std::string NotesAddress(const std::string& site);           // site + "/tallyhandnew.txt"
std::string ManualDownloadAddress(const std::string& site);  // site + "/programs.html"

}  // namespace tally
