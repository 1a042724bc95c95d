// flyback-calc under input no user should type: invalid UTF-8, arguments at the kernel's size
// limit, tens of thousands of items and unknown names. Each must end in a normal run (exit 0,
// every field printed) or in a usage message and exit 2, never in a signal or a sanitizer
// report, which the sanitized build turns into a non-zero exit.

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Finished {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + the signal that ended the process
};

// Runs flyback-calc with `args` and the C locale, reading both of its streams to the end.
Finished RunCalc(const std::vector<std::string>& args) {
  std::array<int, 2> out{};
  std::array<int, 2> err{};
  if (pipe(out.data()) != 0 || pipe(err.data()) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);

  std::string program = FLYBACK_CALC_PATH;
  std::vector<char*> argv = {program.data()};
  std::vector<std::string> owned = args;
  for (std::string& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_texts = {"LC_ALL=C"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!entry.starts_with("LC_") && !entry.starts_with("LANG")) env_texts.push_back(entry);
  }
  std::vector<char*> env;
  env.reserve(env_texts.size() + 1);
  for (std::string& entry : env_texts) env.push_back(entry.data());
  env.push_back(nullptr);

  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  Finished finished;
  std::array<pollfd, 2> streams = {{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
  std::array<std::string*, 2> texts = {&finished.out, &finished.err};
  int open_streams = 2;
  while (spawned == 0 && open_streams > 0 && poll(streams.data(), streams.size(), -1) > 0) {
    for (std::size_t i = 0; i < streams.size(); ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      std::array<char, 65536> buffer{};
      const ssize_t n = read(streams[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        texts[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else {
        close(streams[i].fd);
        streams[i].fd = -1;
        --open_streams;
      }
    }
  }
  for (pollfd& stream : streams) {
    if (stream.fd >= 0) close(stream.fd);
  }
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid) return finished;
  finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return finished;
}

std::string Repeated(std::size_t length, char c) { return std::string(length, c); }

// The longest single argument Linux passes: MAX_ARG_STRLEN (32 pages) with its terminating NUL.
constexpr std::size_t kLongestArgument = 32 * 4096 - 1;

struct BadInput {
  std::string name;
  std::vector<std::string> args;
  int status;            // 0 for a normal run, 2 for a usage error
  std::string expected;  // in the output of a normal run, in the message of a usage error
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class CalcUnderBadInput : public testing::TestWithParam<BadInput> {};

TEST_P(CalcUnderBadInput, RunsNormallyOrExplainsAndExitsWith2) {
  const BadInput& c = GetParam();
  const Finished run = RunCalc(c.args);
  ASSERT_EQ(run.status, c.status) << run.err.substr(0, 4000);
  if (c.status == 0) {
    EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out.substr(0, 4000);
    EXPECT_NE(run.out.find("Lf2"), std::string::npos) << "every field is printed";
  } else {
    EXPECT_TRUE(run.err.starts_with("flyback-calc: ")) << run.err.substr(0, 4000);
    EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err.substr(0, 4000);
    EXPECT_EQ(run.out, "");
  }
}

std::vector<std::string> ManyItems() {
  std::vector<std::string> items;
  for (int i = 0; i < 5000; ++i) {
    items.insert(items.end(), {"Io=-5", "design", "X1=-1", "wire", "X2=" + std::to_string(i + 1),
                               "Np2=40", "Ns2=4", "Nf2=5", "Lp2=1.5", "winding"});
  }
  items.emplace_back("Vo=" + Repeated(100, '7'));
  return items;
}

// Fourteen arguments at the longest length: nearly 2 MiB, about what the kernel allows in all.
std::vector<std::string> HugeInvocation() {
  std::vector<std::string> items(14, "Vo=" + Repeated(kLongestArgument - 3, '1'));
  items.emplace_back("design");
  items.emplace_back("Vo=12");
  return items;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CalcUnderBadInput,
    testing::Values(
        BadInput{"InvalidUtf8Text", {"ACVmin=\xFF\xFE\x80", "design"}, 0, "ACVmin=\xFF\xFE\x80\n"},
        BadInput{"TruncatedUtf8Text", {"Vo=1\xE4\xB8", "design"}, 0, "Vo=1\xE4\xB8\n"},
        BadInput{"OverlongUtf8Text", {"Vo=\xC0\xB1", "design"}, 0, "DCVmin=93.5\n"},
        BadInput{"ControlCharacters", {"Vo=\x01\x1B[2J\x7F\t", "design"}, 0, "DCVmin=93.5\n"},
        BadInput{"EqualsSignInText", {"Vo=1=2", "design"}, 0, "Vo=1=2\n"},
        BadInput{"FullWidthDigits", {"Vo=\uFF11\uFF12", "design"}, 0, "n=0\n"},
        BadInput{"RightToLeftText", {"Vo=\u202E21\u0661", "design"}, 0, "n=0\n"},
        BadInput{"LongestArgument",
                 {"ACVmin=" + Repeated(kLongestArgument - 9, '0') + "85", "design"},
                 0,
                 "Lp=0.283022110243531\n"},
        BadInput{"HugeInvocation", HugeInvocation(), 0, "DCVmin=93.5\n"},
        BadInput{"ThousandsOfItems", ManyItems(), 0, "Ls2=0.015\n"},
        BadInput{"InvalidUtf8InJson",
                 {"--format=json", "Vo=\xFF\xFE\"\\\x01", "design"},
                 0,
                 "\"Vo\":\"\uFFFD\uFFFD\\\"\\\\\\u0001\""},
        BadInput{"InvalidUtf8InCsv", {"--format=csv", "Vo=\xFF,\"\n"}, 0, "\"\xFF,\"\"\n\""},
        BadInput{"ExplainedLongText",
                 {"--explain", "Vo=" + Repeated(100000, '0') + "12", "design"},
                 0,
                 "Lp=0.283022110243531\n"},
        BadInput{"SweepOfLongDecimals",
                 {"--sweep",
                  "Vf=0." + Repeated(30000, '0') + "1:0." + Repeated(30000, '0') + "3:0." +
                      Repeated(30000, '0') + "1",
                  "design"},
                 0,
                 ",93.5,"},
        BadInput{"SweepBeyondThePointLimit", {"--sweep", "Vo=0:1000000000:1"}, 2, "Vo"},
        BadInput{"SweepGridBeyondThePointLimit",
                 {"--sweep", "Vo=1:1000:1", "--sweep", "Io=1:1001:1"},
                 2,
                 "sweep"},
        BadInput{"SweepWithHugeBounds",
                 {"--sweep", "Vo=1" + Repeated(30000, '0') + ":1" + Repeated(30000, '0') + ":1"},
                 0,
                 "DCVmin"},
        BadInput{"SweepWithoutItsValue", {"design", "--sweep"}, 2, "--sweep"},
        BadInput{"SweepOfInvalidUtf8", {"--sweep", "Vo=\xFF:1:1"}, 2, "Vo"},
        BadInput{"UnknownFormat", {"--format=\xFF"}, 2, "format"},
        BadInput{"InvalidUtf8FieldName", {"\xFF=1"}, 2, "\xFF"},
        BadInput{"InvalidUtf8Operation", {"\xC3\x28"}, 2, "\xC3\x28"},
        BadInput{"InvalidUtf8Separator", {"--separator=\xFF", "design"}, 2, "separator"},
        BadInput{"TruncatedSeparator", {"--separator=\xD9", "design"}, 2, "separator"},
        BadInput{"TwoCharacterSeparator", {"--separator=.,", "design"}, 2, "separator"},
        BadInput{"UnknownField", {"design", "Foo=1"}, 2, "Foo"},
        BadInput{"FieldNameInOtherCase", {"acvmin=1"}, 2, "acvmin"},
        BadInput{"EmptyFieldName", {"=1"}, 2, "field"},
        BadInput{"FieldNameWithoutText", {"ACVmin"}, 2, "ACVmin"},
        BadInput{"UnknownOperation", {"frobnicate"}, 2, "frobnicate"},
        BadInput{"EmptyArgument", {""}, 2, "operation"},
        BadInput{"UnknownOption", {"--bogus"}, 2, "--bogus"},
        BadInput{"UnknownNameAfterThousandsOfItems",
                 [] {
                   std::vector<std::string> items(20000, "design");
                   items.emplace_back("Bogus=1");
                   return items;
                 }(),
                 2, "Bogus"},
        BadInput{"HugeUnknownName", {Repeated(kLongestArgument - 2, 'Q') + "=1"}, 2, "QQQQ"}),
    [](const testing::TestParamInfo<BadInput>& row) { return row.param.name; });

}  // namespace
