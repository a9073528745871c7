// A process runner for tests: it records every call, and does or answers
// what the test sets. Without an answer a run succeeds and a probe (Output)
// fails as an absent program would.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "internal/capture/runner.h"

namespace stewdesk::testsupport {

struct FakeProcessRunner : capture::ProcessRunner {
  using RunFunc = std::function<base::Status(const base::CancelToken& ctx, const std::string& program,
                                             const std::vector<std::string>& args)>;
  using OutputFunc = std::function<base::Result<std::string>(const base::CancelToken& ctx, const std::string& program,
                                                             const std::vector<std::string>& args)>;
  RunFunc onRun;        // empty: every run succeeds
  OutputFunc onOutput;  // empty: "ffmpeg failed (fork/exec PROGRAM: no such file or directory)"

  // The arguments of every Run and every Output so far, in order. Read
  // them once the runs are over (they are recorded under a lock, before
  // onRun or onOutput is called).
  std::vector<std::vector<std::string>> runs;
  std::vector<std::vector<std::string>> probes;

  base::Status Run(const base::CancelToken& ctx, const std::string& program,
                   const std::vector<std::string>& args) override {
    {
      std::lock_guard lock(mu_);
      runs.push_back(args);
    }
    return onRun ? onRun(ctx, program, args) : base::Status();
  }
  base::Result<std::string> Output(const base::CancelToken& ctx, const std::string& program,
                                   const std::vector<std::string>& args) override {
    {
      std::lock_guard lock(mu_);
      probes.push_back(args);
    }
    if (onOutput) return onOutput(ctx, program, args);
    return base::Fail("ffmpeg failed (fork/exec " + program + ": no such file or directory)");
  }

 private:
  std::mutex mu_;
};

}  // namespace stewdesk::testsupport
