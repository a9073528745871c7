// The README's examples, run as written: every ```sh block right after a
// "<!-- readme-test -->" line runs, in order, in one shell in a scratch
// folder that looks like the repository (build/ and testdata/ linked in),
// with its own home. A ```text block under a run block is what it prints:
// each line must appear in order, "..." standing for any text. Afterwards
// the scratch folder may hold new entries only where git ignores them.
// POSIX only: the examples are shell command lines for the Linux build.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tools/testsupport/process.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::cmd {
namespace {

namespace fs = std::filesystem;

constexpr char kRunMarker[] = "<!-- readme-test -->";

struct Example {
  int line = 0;  // of the opening fence, for messages
  std::string script;
  std::vector<std::string> shows;  // the text block under it, if any
};

std::vector<std::string> readLines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The fenced block opening at lines[i] (its body), moving i past the fence.
std::vector<std::string> fenced(const std::vector<std::string>& lines, size_t& i) {
  std::vector<std::string> body;
  for (++i; i < lines.size() && !lines[i].starts_with("```"); ++i) body.push_back(lines[i]);
  ++i;
  return body;
}

std::vector<Example> runExamples(const std::vector<std::string>& lines) {
  std::vector<Example> out;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != kRunMarker || lines[i + 1] != "```sh") continue;
    Example e;
    e.line = static_cast<int>(i + 2);
    ++i;
    for (const auto& l : fenced(lines, i)) e.script += l + "\n";
    size_t j = i;
    while (j < lines.size() && lines[j].empty()) ++j;
    if (j < lines.size() && lines[j] == "```text") e.shows = fenced(lines, j);
    i = j - 1;
    out.push_back(std::move(e));
  }
  return out;
}

// A shown line against a printed one: "..." matches any text.
bool lineMatches(const std::string& shown, const std::string& printed) {
  std::vector<std::string> parts;
  for (size_t pos = 0;;) {
    size_t dots = shown.find("...", pos);
    parts.push_back(shown.substr(pos, dots == std::string::npos ? std::string::npos : dots - pos));
    if (dots == std::string::npos) break;
    pos = dots + 3;
  }
  if (parts.size() == 1) return shown == printed;
  if (!printed.starts_with(parts.front()) || !printed.ends_with(parts.back())) return false;
  if (parts.front().size() + parts.back().size() > printed.size()) return false;
  size_t at = parts.front().size();
  const size_t end = printed.size() - parts.back().size();
  for (size_t k = 1; k + 1 < parts.size(); ++k) {
    size_t found = printed.find(parts[k], at);
    if (found == std::string::npos || found + parts[k].size() > end) return false;
    at = found + parts[k].size();
  }
  return true;
}

// The first shown line that is not printed in order; "" when all are.
std::string firstMissing(const std::vector<std::string>& shows, const std::string& printed) {
  std::vector<std::string> out;
  std::istringstream in(printed);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  size_t at = 0;
  for (const auto& s : shows) {
    if (s == "...") continue;
    while (at < out.size() && !lineMatches(s, out[at])) ++at;
    if (at == out.size()) return s;
    ++at;
  }
  return "";
}

TEST(ReadmeExamples, ShownOutputMatching) {
  EXPECT_TRUE(lineMatches("a", "a"));
  EXPECT_FALSE(lineMatches("a", "ab"));
  EXPECT_TRUE(lineMatches("Updated (...data/stewdesk)", "Updated (/tmp/x/data/stewdesk)"));
  EXPECT_TRUE(lineMatches("x...y...z", "xAyBz"));
  EXPECT_FALSE(lineMatches("x...x", "x"));
  EXPECT_FALSE(lineMatches("x...y...z", "xAzBy"));
  EXPECT_EQ(firstMissing({"b", "...", "d"}, "a\nb\nc\nd\n"), "");
  EXPECT_EQ(firstMissing({"d", "b"}, "a\nb\nc\nd\n"), "b");
}

// Whether git ignores a top-level entry of the repository, by the
// patterns of .gitignore that can match one.
bool ignoredByGit(const std::string& name, const std::vector<std::string>& patterns) {
  for (std::string p : patterns) {
    if (p.empty() || p.starts_with('#')) continue;
    if (p.starts_with('/')) p.erase(0, 1);
    if (p.ends_with('/')) p.pop_back();
    if (p.find('/') != std::string::npos) continue;
    if (::fnmatch(p.c_str(), name.c_str(), 0) == 0) return true;
  }
  return false;
}

// Runs the script in its own network and mount namespaces when the machine
// allows it, so that the fixed ports, the X display :99 and the simulator
// channels of the examples (under /tmp and /dev/shm) meet no other program
// on a shared machine. Folders of `keep` that lie under /tmp (a checkout
// there, say) are bound back into the fresh /tmp.
std::vector<std::string> shellCommand(const std::string& script, const std::vector<std::string>& keep) {
  const std::string isolate =
      "set -e; ip link set lo up; mount -t tmpfs tmpfs /dev/shm; n=0; "
      "for d in \"$@\"; do case \"$d\" in /tmp/*) mkdir -p /dev/shm/.keep$n; "
      "mount --bind \"$d\" /dev/shm/.keep$n; n=$((n+1));; esac; done; "
      "mount -t tmpfs tmpfs /tmp; n=0; "
      "for d in \"$@\"; do case \"$d\" in /tmp/*) mkdir -p \"$d\"; "
      "mount --bind /dev/shm/.keep$n \"$d\"; n=$((n+1));; esac; done; set +e; ";
  auto probe = testsupport::RunProcess({"unshare", "-rnm", "bash", "-c", isolate, "probe"});
  // In its own process namespace too: whatever a failing block leaves
  // running ends with the shell.
  if (probe.status == 0) {
    std::vector<std::string> cmd = {"unshare", "-rnmp", "--fork", "--kill-child",
                                    "bash",    "-c",    isolate + "exec bash \"$0\"", script};
    cmd.insert(cmd.end(), keep.begin(), keep.end());
    return cmd;
  }
  return {"bash", script};
}

TEST(ReadmeExamples, RunAsWrittenAndPrintWhatTheyShow) {
#if defined(__SANITIZE_ADDRESS__)
  // LeakSanitizer reads /proc at the end of every program, and inside the
  // fresh process namespace of the examples it cannot.
  GTEST_SKIP() << "LeakSanitizer cannot run inside unshare -p";
#endif
  const fs::path source = STEWDESK_SOURCE_DIR;
  const fs::path build = fs::path(STEWDESK_TOOLS_DIR).parent_path();
  auto examples = runExamples(readLines(source / "README.md"));
  ASSERT_FALSE(examples.empty()) << "no block of README.md is marked " << kRunMarker;

  // Absolute prefixes: the folders go into the (ignored) build folder.
  testsupport::TempDir work((build / "readme-work").string());
  testsupport::TempDir home((build / "readme-home").string());
  fs::create_directory_symlink(build, work / "build");
  fs::create_directory_symlink(source / "testdata", work / "testdata");
  const std::set<std::string> before = {"build", "testdata"};

  // One shell for all blocks, so that they build on each other; a block
  // must stop what it starts (the shell waits for it before the next).
  std::string script =
      "set -euo pipefail\nexec 2>&1\ntrap 'kill $(jobs -p) 2>/dev/null || true' EXIT\n";
  for (size_t k = 0; k < examples.size(); ++k) {
    script += "echo '@@readme-block " + std::to_string(k) + "@@'\n" + examples[k].script + "wait\n";
  }
  script += "echo '@@readme-end@@'\n";
  const std::string scriptPath = (home / "readme.sh").string();
  std::ofstream(scriptPath) << script;

  testsupport::ProcessOptions opts;
  opts.workDir = work.path().string();
  opts.setEnv = {{"HOME", (home / "home").string()}, {"XDG_CONFIG_HOME", (home / "config").string()}};
  for (const char* v : {"STEWDESK_WORKER_URL", "STEWDESK_TOKEN", "STEWDESK_ALPHA_WORKER_URL", "STEWDESK_BETA_WORKER_URL",
                        "STEWDESK_GAMMA_WORKER_URL", "STEWDESK_SECURE_WORKER_URL", "STEWDESK_STAGING_WORKER_URL",
                        "STEWDESK_KVSDK_SHM", "STEWDESK_KVSDK_BROADCAST", "DISPLAY", "XDG_RUNTIME_DIR"}) {
    opts.unsetEnv.push_back(v);
  }
  opts.timeoutSeconds = 300;
  auto r = testsupport::RunProcess(
      shellCommand(scriptPath, {fs::canonical(source).string(), fs::canonical(build).string()}), opts);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_NE(r.out.find("@@readme-end@@"), std::string::npos) << r.out;

  for (size_t k = 0; k < examples.size(); ++k) {
    const std::string start = "@@readme-block " + std::to_string(k) + "@@\n";
    const std::string stop = k + 1 < examples.size() ? "@@readme-block " + std::to_string(k + 1) + "@@\n"
                                                     : "@@readme-end@@\n";
    size_t a = r.out.find(start), b = r.out.find(stop);
    ASSERT_TRUE(a != std::string::npos && b != std::string::npos);
    std::string printed = r.out.substr(a + start.size(), b - a - start.size());
    EXPECT_EQ(firstMissing(examples[k].shows, printed), "")
        << "README.md line " << examples[k].line << " shows a line it does not print; it printed:\n"
        << printed;
  }

  const auto gitignore = readLines(source / ".gitignore");
  for (const auto& e : fs::directory_iterator(work.path())) {
    std::string name = e.path().filename().string();
    if (before.count(name)) continue;
    EXPECT_TRUE(ignoredByGit(name, gitignore)) << "the examples wrote " << name << " outside the ignored folders";
  }
}

}  // namespace
}  // namespace stewdesk::cmd
