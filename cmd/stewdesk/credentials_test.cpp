// The command line's refusal of a saved session issued by another origin
// (the choice itself is tested with serviceclient's ResolveCredentials).
#include "cmd/stewdesk/credentials.h"

#include <gtest/gtest.h>

namespace stewdesk::cmd {
namespace {

TEST(CommandCredentials, SessionElsewhereNamesTheWayOut) {
  envprofile::Profile p;
  p.Name = "beta";
  p.WorkerURL = "https://here.example/";
  serviceclient::CredentialSources in = commandSources(p, "", "", "", {});
  in.SavedSession = serviceclient::Session{};
  in.SavedSession->WorkerURL = "https://else.example/";
  in.SavedSession->Token = "tok-s";
  serviceclient::Credentials c = serviceclient::ResolveCredentials(in);
  ASSERT_EQ(c.Why, serviceclient::NoToken::kSessionElsewhere);
  EXPECT_EQ(sessionElsewhereError(c, "beta").message,
            R"(not signed in to beta at "https://here.example": the saved session is for "https://else.example"; )"
            "pass --worker-url https://else.example, or save it with `stewdesk env set beta --worker-url "
            "https://else.example`");
}

}  // namespace
}  // namespace stewdesk::cmd
