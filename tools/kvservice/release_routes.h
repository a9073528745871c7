// The release downloads of the service stand-in: the signed manifest at
// "/downloads/manifest.json", the executables at "/downloads/<name>" and
// the human download page at "/download". Nothing is published at first
// (404 everywhere but the page).
#pragma once

#include <map>
#include <string>

namespace stewdesk::kvservice {

class FakeService;

// Guard with FakeService::Mutex(); reach it as svc.Ext<ReleaseState>().
struct ReleaseState {
  std::string manifest;                         // served as is; empty = 404
  std::map<std::string, std::string> binaries;  // executable name -> bytes
};

// Publishes a release: the manifest document and executables served, and
// the version record's latest version, download page and manifest
// addresses. REQUIRES: the service has been started (its address is used).
void PublishRelease(FakeService& svc, const std::string& version, std::string manifestDocument,
                    std::map<std::string, std::string> binaries);

}  // namespace stewdesk::kvservice
