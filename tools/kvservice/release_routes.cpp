/*
 * Keeps one release in memory and serves it over HTTP. PublishRelease fills ReleaseState and the
 * version fields of Auth() under the service mutex, and the route handlers take the same mutex, so
 * a request sees either the old release or the new one, not a mix.
 */
#include "tools/kvservice/release_routes.h"

#include "tools/kvservice/fake_service.h"
#include "tools/kvservice/route_groups.h"

namespace stewdesk::kvservice {

void PublishRelease(FakeService& svc, const std::string& version, std::string manifestDocument,
                    std::map<std::string, std::string> binaries) {
  std::lock_guard lock(svc.Mutex());
  auto& st = svc.Ext<ReleaseState>();
  // Both fields are replaced, not merged: executables of an earlier release stop being served.
  st.manifest = std::move(manifestDocument);
  st.binaries = std::move(binaries);
  svc.Auth().latestVersion = version;
  svc.Auth().downloadURL = svc.URL() + "/download";
  svc.Auth().manifestURL = svc.URL() + "/downloads/manifest.json";
}

void RegisterReleaseRoutes(FakeService& svc) {
  // The pattern takes exactly one path segment, and the name is only a key into the published map.
  svc.Get(R"(/downloads/([^/]+))", [&svc](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    std::lock_guard lock(svc.Mutex());
    const auto& st = svc.Ext<ReleaseState>();
    // The manifest is held apart from the executables, so it is answered here, before the lookup,
    // with a JSON content type.
    if (name == "manifest.json") {
      if (st.manifest.empty()) return WriteError(res, 404, "no release published", "not_found");
      res.status = 200;
      res.set_content(st.manifest, "application/json");
      return;
    }
    auto it = st.binaries.find(name);
    if (it == st.binaries.end()) return WriteError(res, 404, "no such download", "not_found");
    res.status = 200;
    res.set_content(it->second, "application/octet-stream");
  });
  svc.Get("/download", [&svc](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(svc.Mutex());
    std::string page = "<!doctype html><title>Download stewdesk</title><h1>Download stewdesk</h1><ul>";
    for (const auto& [name, bytes] : svc.Ext<ReleaseState>().binaries) {
      page += "<li><a href=\"/downloads/" + name + "\">" + name + "</a></li>";
    }
    page += "</ul>";
    res.status = 200;
    res.set_content(page, "text/html; charset=utf-8");
  });
}

}  // namespace stewdesk::kvservice
