/*
 * Drives the setups client over a fake transport and checks both directions of the traffic. One
 * table fixes the method, address, headers and body of each call, and a second one the checks a
 * download must pass. The decoding test queues answers and compares the decoded values after
 * printing them as JSON again. Queued answers are used up in order, so the order of the pushes has
 * to match the order of the calls.
 */
#include "internal/uploader/setups_client.h"

#include <gtest/gtest.h>

#include <functional>

#include "internal/base/sha256.h"
#include "internal/uploader/setups_escape.h"
#include "tools/testsupport/fake_transport.h"

namespace stewdesk::uploader {
namespace {

// A context that is not cancelled, shared by all calls, since no test here is about stopping a
// request.
const serviceclient::Context kCtx = serviceclient::Context::Background();

// A client with a known token and environment on its own fake transport, which the test keeps hold
// of to script answers and read requests.
struct Fixture {
  std::shared_ptr<testsupport::FakeTransport> fake = std::make_shared<testsupport::FakeTransport>();
  serviceclient::Client client;
  Fixture() {
    // The trailing slash and blank are deliberate: the addresses expected below have a single
    // slash after the host and no blank.
    client = serviceclient::NewClientWithTransport("https://svc.example/ ", "tok-1", fake);
    // Set after the client is made; it has to show up as the X-KV-Env header of each request.
    client.KorvaneEnv = "beta";
  }
};

TEST(SetupsClient, RequestShapes) {
  CreateSetupRequest create;
  create.CarDir = "ferrari";
  create.Name = "Quali";
  create.Filename = "q.sto";
  create.TrackTempC = 0.0;  // a given zero is sent
  create.RawBytes = "raw-bytes";
  AddSetupVersionRequest add;
  add.CarDir = "ferrari";
  add.Filename = "r.sto";
  add.Notes = "less wing";
  add.LapTimeMs = 91234;
  add.TrackTempC = 31.5;
  // The length is given because the zero byte would otherwise end the string after one byte. The
  // bytes ff 00 01 encode to "/wAB", whose slash also shows that the standard base64 alphabet is
  // used, not the one for addresses.
  add.RawBytes = std::string("\xff\x00\x01", 3);

  struct Case {
    std::string name;
    std::function<void(const serviceclient::Client&)> call;
    std::string method, url;
    std::optional<std::string> body;  // nullopt: no body and no content type
  };
  // Ids go into the path and the filter into the query, so a blank is escaped in two ways: "a/b
  // c?" gives a%2Fb%20c%3F, but "gt3 car&x" gives gt3+car%26x. A filter of blanks drops the query
  // altogether, and share codes are trimmed before they are sent. Optional fields left unset have
  // no key, which is why sharing the latest version posts "{}".
  const Case cases[] = {
      {"list all", [](const serviceclient::Client& c) { (void)ListSetups(c, kCtx, "  "); }, "GET",
       "https://svc.example/api/setups", std::nullopt},
      {"list filtered", [](const serviceclient::Client& c) { (void)ListSetups(c, kCtx, " gt3 car&x "); }, "GET",
       "https://svc.example/api/setups?car_dir=gt3+car%26x", std::nullopt},
      {"create", [&](const serviceclient::Client& c) { (void)CreateSetup(c, kCtx, create); }, "POST",
       "https://svc.example/api/setups",
       R"({"car_dir":"ferrari","name":"Quali","filename":"q.sto","track_temp_c":0,"data_base64":"cmF3LWJ5dGVz"})"},
      {"get", [](const serviceclient::Client& c) { (void)GetSetup(c, kCtx, "a/b c?"); }, "GET",
       "https://svc.example/api/setups/a%2Fb%20c%3F", std::nullopt},
      {"add version", [&](const serviceclient::Client& c) { (void)UploadSetupVersion(c, kCtx, "fam/1", add); }, "POST",
       "https://svc.example/api/setups/fam%2F1/versions",
       R"({"car_dir":"ferrari","filename":"r.sto","notes":"less wing","track_temp_c":31.5,"lap_time_ms":91234,"data_base64":"/wAB"})"},
      {"diff", [](const serviceclient::Client& c) { (void)DiffSetupVersions(c, kCtx, "fam", 1, 12); }, "GET",
       "https://svc.example/api/setups/fam/diff?from=1&to=12", std::nullopt},
      {"download version", [](const serviceclient::Client& c) { (void)DownloadSetupVersion(c, kCtx, "fam", 3); }, "GET",
       "https://svc.example/api/setups/fam/versions/3/download", std::nullopt},
      {"share latest", [](const serviceclient::Client& c) { (void)CreateSetupShare(c, kCtx, "fam", {}); }, "POST",
       "https://svc.example/api/setups/fam/shares", "{}"},
      {"share version",
       [](const serviceclient::Client& c) {
         (void)CreateSetupShare(c, kCtx, "fam", CreateSetupShareRequest{2, 7});
       },
       "POST", "https://svc.example/api/setups/fam/shares", R"({"version_num":2,"expires_in_days":7})"},
      {"list shares", [](const serviceclient::Client& c) { (void)ListSetupShares(c, kCtx, "fam"); }, "GET",
       "https://svc.example/api/setups/fam/shares", std::nullopt},
      {"revoke", [](const serviceclient::Client& c) { (void)RevokeSetupShare(c, kCtx, "fam", "sh;1"); }, "DELETE",
       "https://svc.example/api/setups/fam/shares/sh%3B1", std::nullopt},
      {"resolve", [](const serviceclient::Client& c) { (void)ResolveSharedSetup(c, kCtx, " S-AAAAA-BBBBB\n"); }, "POST",
       "https://svc.example/api/setups/shared/resolve", R"({"code":"S-AAAAA-BBBBB"})"},
      {"shared download",
       [](const serviceclient::Client& c) { (void)DownloadSharedSetup(c, kCtx, " S-1 ", std::nullopt); }, "POST",
       "https://svc.example/api/setups/shared/download", R"({"code":"S-1"})"},
      {"shared download version", [](const serviceclient::Client& c) { (void)DownloadSharedSetup(c, kCtx, "S-1", 4); },
       "POST", "https://svc.example/api/setups/shared/download", R"({"code":"S-1","version_num":4})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, so the count of one request below belongs to this call alone.
    Fixture f;
    // The answer suits the calls only loosely: a download fails on it for want of a digest header.
    // That does not matter, as the cases drop their results and only the request is examined.
    f.fake->SetHandler([](const serviceclient::Request&) { return testsupport::MakeResponse(200, "{}"); });
    c.call(f.client);
    ASSERT_EQ(f.fake->Requests().size(), 1u);
    serviceclient::Request r = f.fake->Last();
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.url, c.url);
    EXPECT_EQ(serviceclient::HeaderValue(r.headers, "X-KV-Env"), "beta");
    EXPECT_EQ(serviceclient::HeaderValue(r.headers, "Authorization"), "Bearer tok-1");
    // Checked apart from the text, because a missing body and an empty one both read as "".
    EXPECT_EQ(r.hasBody, c.body.has_value());
    EXPECT_EQ(r.body, c.body.value_or(""));
    // HeaderValue gives "" for a header that is not there, so a request without a body must not
    // name a content type.
    EXPECT_EQ(serviceclient::HeaderValue(r.headers, "Content-Type"), c.body ? "application/json" : "");
  }
}

TEST(SetupsClient, Escaping) {
  // A path segment keeps $ & + : = @ as they are but escapes the slash, semicolon, comma, question
  // mark, blank and percent sign. The é is two bytes in UTF-8 and so becomes two escapes.
  EXPECT_EQ(PathSegmentEscape("Az09-_.~$&+:=@/;,? %é"), "Az09-_.~$&+:=@%2F%3B%2C%3F%20%25%C3%A9");
  // In a query the blank turns into +, so a real + has to become %2B to stay distinct.
  EXPECT_EQ(QueryEscape("Az09-_.~ $&+/é"), "Az09-_.~+%24%26%2B%2F%C3%A9");
}

TEST(SetupsClient, DecodesAnswers) {
  Fixture f;
  // Six answers for the six calls that follow. The first three, a missing key, a null and an empty
  // array, must each give an empty list and no error.
  f.fake->Push(testsupport::MakeResponse(200, R"({"other":1})"));
  f.fake->Push(testsupport::MakeResponse(200, R"({"setups":null})"));
  f.fake->Push(testsupport::MakeResponse(200, R"({"shares":[]})"));
  // The unknown key "extra" must be ignored; it is absent from the text expected below.
  f.fake->Push(
      testsupport::MakeResponse(200, R"({"setups":[{"id":"f1","korvane_env":"beta","car_dir":"mx5","track_name":"Spa",
    "name":"Race","season_tag":"S1","latest_version":2,"created_at":1,"updated_at":2,"extra":true}]})"));
  // Holds a null temperature next to a lap time that is set, so both states of an optional number
  // pass through decoding and printing.
  f.fake->Push(
      testsupport::MakeResponse(200, R"({"family_id":"f1","latest_version":2,"version":{"id":"v2","version_num":2,
    "filename":"r.sto","size_bytes":20,"sha256":"ab","notes":"","track_temp_c":null,"lap_time_ms":90000,
    "has_yaml":1,"created_at":5}})"));
  f.fake->Push(testsupport::MakeResponse(200, R"({"setups":"nope"})"));

  auto empty = ListSetups(f.client, kCtx, "");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  auto nullList = ListSetups(f.client, kCtx, "");
  ASSERT_TRUE(nullList);
  EXPECT_TRUE(nullList->empty());
  auto shares = ListSetupShares(f.client, kCtx, "f1");
  ASSERT_TRUE(shares);
  EXPECT_TRUE(shares->empty());

  auto list = ListSetups(f.client, kCtx, "");
  ASSERT_TRUE(list) << list.error().message;
  ASSERT_EQ(list->size(), 1u);
  // Printing the decoded value again checks every field and the key order in one comparison.
  EXPECT_EQ(base::MarshalCompactLine(SetupFamilyJson((*list)[0])),
            R"({"id":"f1","korvane_env":"beta","car_dir":"mx5","track_name":"Spa","name":"Race","season_tag":"S1",)"
            R"("latest_version":2,"created_at":1,"updated_at":2})"
            "\n");

  // The request may be empty here, since the queued answer does not depend on it.
  auto added = UploadSetupVersion(f.client, kCtx, "f1", {});
  ASSERT_TRUE(added) << added.error().message;
  EXPECT_EQ(base::MarshalCompactLine(AddVersionResponseJson(*added)),
            R"({"family_id":"f1","latest_version":2,"version":{"id":"v2","version_num":2,"filename":"r.sto",)"
            R"("size_bytes":20,"sha256":"ab","notes":"","track_temp_c":null,"lap_time_ms":90000,"has_yaml":1,)"
            R"("created_at":5}})"
            "\n");

  // A list of the wrong type is an error that names the field, unlike the missing or null list
  // above.
  auto bad = ListSetups(f.client, kCtx, "");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "decode response: json: cannot unmarshal string into setups of type array");

  // A revoke reads nothing from the answer: any body below 300 succeeds,
  // a refusal is still the service's error.
  f.fake->Push(testsupport::MakeResponse(200, "revoked"));
  // A 204 has no body at all, so a revoke that insisted on JSON would fail here.
  f.fake->Push(testsupport::MakeResponse(204, ""));
  f.fake->Push(testsupport::MakeResponse(404, R"({"error":"share not found","code":"not_found"})"));
  auto plain = RevokeSetupShare(f.client, kCtx, "f1", "s1");
  EXPECT_TRUE(plain) << plain.error().message;
  EXPECT_TRUE(RevokeSetupShare(f.client, kCtx, "f1", "s1"));
  auto gone = RevokeSetupShare(f.client, kCtx, "f1", "s1");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, "HTTP 404 (not_found): share not found");
}

TEST(SetupsClient, DownloadChecks) {
  const std::string file(100, 'x');
  const std::string digest = base::Sha256Hex(file);
  std::string upper = digest;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // This body and the next differ by one byte, 262144 against 262145, and so pin both sides of the
  // limit.
  const std::string big(kMaxSetupDownloadBytes, 'y');
  const std::string tooBig(kMaxSetupDownloadBytes + 1, 'z');
  // The connection broke after part of the file: the header's digest is of
  // the whole file, but the cut body must not be taken for a wrong file.
  serviceclient::Response cut = testsupport::MakeResponse(200, file.substr(0, 40), {{"X-KV-Setup-SHA256", digest}});
  // Marks the body as broken off. The 40 bytes would also fail the digest check, so the expected
  // message shows that the cut is noticed first.
  cut.incomplete = true;
  // Two blanks and the run of e fill the error limit exactly, and 5 MiB of f follow. The message
  // must hold the e alone: had the blanks been trimmed before the cut, two f would have moved in.
  std::string hugeError = "  " + std::string(serviceclient::kMaxErrorBodyBytes - 2, 'e') + std::string(5 << 20, 'f');

  struct Case {
    std::string name;
    serviceclient::Response res;
    std::string wantErr;  // "" = accepted
  };
  // Each refused download is wrong in one way. The body over the limit carries its correct digest,
  // so only its size can refuse it, and a digest of blanks counts as no digest.
  const Case cases[] = {
      {"digest in upper case with blanks",
       testsupport::MakeResponse(200, file,
                                 {{"X-KV-Setup-SHA256", "  " + upper + " "},
                                  {"X-KV-Setup-Filename", " race.sto "},
                                  {"X-KV-Setup-CarDir", "ferrari"},
                                  {"X-KV-Setup-Env", " beta"}}),
       ""},
      {"exactly the limit", testsupport::MakeResponse(200, big, {{"X-KV-Setup-SHA256", base::Sha256Hex(big)}}), ""},
      {"over the limit", testsupport::MakeResponse(200, tooBig, {{"X-KV-Setup-SHA256", base::Sha256Hex(tooBig)}}),
       "downloaded setup exceeds 262144 byte limit"},
      {"no digest header", testsupport::MakeResponse(200, file, {{"X-KV-Setup-Filename", "race.sto"}}),
       "server omitted X-KV-Setup-SHA256 verification header"},
      {"blank digest header", testsupport::MakeResponse(200, file, {{"X-KV-Setup-SHA256", "  "}}),
       "server omitted X-KV-Setup-SHA256 verification header"},
      {"wrong digest", testsupport::MakeResponse(200, file, {{"X-KV-Setup-SHA256", base::Sha256Hex("other")}}),
       "setup SHA-256 verification failed: got " + digest + " want " + base::Sha256Hex("other")},
      {"connection broke in the body", cut, "read setup download: unexpected EOF"},
      {"service error", testsupport::MakeResponse(404, R"({"error":"share not found","code":"not_found"})"),
       "HTTP 404 (not_found): share not found"},
      {"huge error body", testsupport::MakeResponse(500, hugeError),
       "HTTP 500: " + std::string(serviceclient::kMaxErrorBodyBytes - 2, 'e')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.fake->Push(c.res);
    auto d = DownloadSharedSetup(f.client, kCtx, "S-1", std::nullopt);
    // One byte more than allowed is requested, so a file of exactly the limit can be told from a
    // longer one.
    EXPECT_EQ(f.fake->Last().maxResponseBytes, kMaxSetupDownloadBytes + 1);
    if (c.wantErr.empty()) {
      ASSERT_TRUE(d) << d.error().message;
      EXPECT_EQ(d->Bytes, c.res.body);
      // The digest is reported in lower case even where the header gave it in upper case with
      // blanks around it.
      EXPECT_EQ(d->SHA256, base::Sha256Hex(c.res.body));
    } else {
      ASSERT_FALSE(d);
      EXPECT_EQ(d.error().message, c.wantErr);
    }
  }

  Fixture f;
  // The first case again, now through the download by version, which must treat the headers the
  // same way: " race.sto " and " beta" come out trimmed.
  f.fake->Push(cases[0].res);
  auto d = DownloadSetupVersion(f.client, kCtx, "fam", 1);
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(base::MarshalCompactLine(DownloadedSetupJson(*d)),
            R"({"filename":"race.sto","car_dir":"ferrari","sha256":")" + digest +
                R"(","korvane_env":"beta"})"
                "\n");
  // A status error carries the service's fields for callers that test the type.
  f.fake->Push(testsupport::MakeResponse(401, R"({"error":"signed out"})"));
  auto denied = DownloadSetupVersion(f.client, kCtx, "fam", 1);
  ASSERT_FALSE(denied);
  // As gives a null pointer for an error of another type, so this has to stop the test before the
  // next line reads through it.
  ASSERT_NE(base::As<serviceclient::APIError>(denied.error()), nullptr);
  EXPECT_EQ(base::As<serviceclient::APIError>(denied.error())->StatusCode, 401);
}

}  // namespace
}  // namespace stewdesk::uploader
