#pragma once

#include <string>
#include <vector>

namespace flyback::test {

struct ProcessResult {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + the signal that ended the process
};

// Runs a program directly (no shell) with `args` after its name. The environment is this
// process's with every LC_* variable and LANG removed, then `env` ("NAME=VALUE") added, so a
// case states the locale it runs in.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {});

}  // namespace flyback::test
