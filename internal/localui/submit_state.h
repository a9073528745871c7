// Submission progress by package id and the set of packages being
// submitted or deleted. Several packages may be submitted at once, each at
// most once, and a package being deleted is never submitted at the same
// time: the check and the mark of either happen in one locked step, and
// the mark is held until the submission or the removal has ended. Progress
// polls share the lock, everything that changes state takes it alone, and
// it is never held while the service is called or files are removed.
#pragma once

#include <map>
#include <shared_mutex>
#include <string>

#include "internal/uploader/submit.h"

namespace stewdesk::localui {

class SubmitState {
 public:
  // Marks a submission of id running, in one locked step with the check;
  // false when one already runs or the package is being deleted.
  bool Begin(const std::string& id);
  // Unmarks it (the progress record stays readable).
  void End(const std::string& id);
  // Stores a record, only while a submission of id runs.
  void Store(const std::string& id, const uploader::UploadProgress& p);
  // The last record of id, or one with phase "idle".
  uploader::UploadProgress Get(const std::string& id) const;
  // A submission of id runs.
  bool Running(const std::string& id) const;

  // Marks id as being deleted, in one locked step with the check that no
  // submission of it runs; false (nothing changed) when one does or
  // another deletion holds it.
  bool BeginRemoval(const std::string& id);
  // Ends the deletion; a package that was removed loses its progress too.
  void EndRemoval(const std::string& id, bool removed);

 private:
  enum class Activity { kSubmitting, kRemoving };
  mutable std::shared_mutex mu_;
  std::map<std::string, uploader::UploadProgress> prog_;  // GUARDED_BY mu_
  std::map<std::string, Activity> active_;                // GUARDED_BY mu_
};

}  // namespace stewdesk::localui
