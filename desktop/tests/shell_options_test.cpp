// The window's settings from its arguments: the painting choice and the refusal of bad values.

#include <gtest/gtest.h>

#include "quorvane/encoding/error.hpp"
#include "shell_options.hpp"

namespace qv::desktop {
namespace {

TEST(ShellOptions, PaintingFollowsTheSettingAndOtherwiseTheMachine) {
  struct Case {
    const char* painting;
    bool hasGpu;
    bool cpu;
  } cases[] = {
      {"auto", false, true}, {"auto", true, false}, {"cpu", true, true},
      {"cpu", false, true},  {"gpu", false, false}, {"gpu", true, false},
  };
  for (const Case& c : cases) {
    const ShellOptions options = parseShellOptions({"--painting", c.painting});
    EXPECT_EQ(paintsWithCpu(options.painting, c.hasGpu), c.cpu) << c.painting << " gpu " << c.hasGpu;
  }
}

TEST(ShellOptions, BadValuesAreRefusedWithTheirOption) {
  const std::vector<std::vector<std::string>> bad = {
      {"--painting", "fast"}, {"--painting"}, {"--clipboard-seconds", "0"}, {"--clipboard-seconds", "5s"}, {"--colour"}};
  for (const auto& args : bad) {
    try {
      (void)parseShellOptions(args);
      ADD_FAILURE() << args[0] << " was taken";
    } catch (const Failure& e) {
      EXPECT_NE(std::string(e.what()).find(args[0]), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace qv::desktop
