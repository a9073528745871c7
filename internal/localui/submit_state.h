// Submission progress by package id and the set of packages being
// submitted. Several packages may be submitted at once, each at most once;
// progress polls share the lock, everything that changes state takes it
// alone, and it is never held while the service is called.
#pragma once

#include <map>
#include <shared_mutex>
#include <string>

#include "internal/uploader/submit.h"

namespace stewdesk::localui {

class SubmitState {
 public:
  // Marks a submission of id running, in one locked step with the check;
  // false when one already runs.
  bool Begin(const std::string& id);
  // Unmarks it (the progress record stays readable).
  void End(const std::string& id);
  // Stores a record, only while a submission of id runs.
  void Store(const std::string& id, const uploader::UploadProgress& p);
  // The last record of id, or one with phase "idle".
  uploader::UploadProgress Get(const std::string& id) const;
  bool Running(const std::string& id) const;
  // Forgets the progress of a deleted package.
  void Drop(const std::string& id);

 private:
  mutable std::shared_mutex mu_;
  std::map<std::string, uploader::UploadProgress> prog_;
  std::map<std::string, bool> active_;
};

}  // namespace stewdesk::localui
