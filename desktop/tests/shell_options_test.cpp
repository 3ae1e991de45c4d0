// The window's settings from its arguments: the painting choice and the refusal of bad values.

#include <gtest/gtest.h>

#include "quorvane/encoding/error.hpp"
#include "shell_options.hpp"

namespace qv::desktop {
namespace {

// "auto" paints with the CPU exactly when there is no GPU. "cpu" and "gpu" hold whatever the
// machine has, so both values of hasGpu are tried with each setting.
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
  // Covers unknown words, absent values, numbers out of range and numbers with a unit attached. An
  // icon size of 0 must be refused as a number because 0 is how the parsed options express
  // "scalable".
  const std::vector<std::vector<std::string>> bad = {{"--painting", "fast"},
                                                     {"--painting"},
                                                     {"--clipboard-seconds", "0"},
                                                     {"--clipboard-seconds", "5s"},
                                                     {"--colour"},
                                                     {"--write-icon", "0", "a.png"},
                                                     {"--write-icon", "2048", "a.png"},
                                                     {"--write-icon", "32px", "a.png"},
                                                     {"--write-icon", "32"},
                                                     {"--write-icon", "32", ""}};
  for (const auto& args : bad) {
    try {
      (void)parseShellOptions(args);
      // Reached only if the parser accepted the arguments. An exception of another type is not
      // caught here and fails the test as well.
      ADD_FAILURE() << args[0] << " was taken";
    } catch (const Failure& e) {
      // The message has to name the offending option, which is the first argument in each case.
      EXPECT_NE(std::string(e.what()).find(args[0]), std::string::npos) << e.what();
    }
  }
}

TEST(ShellOptions, WriteIconTakesAPixelSizeOrScalableThenTheFile) {
  const ShellOptions png = parseShellOptions({"--write-icon", "128", "logo.png"});
  EXPECT_EQ(png.writeIconSize, 128);
  EXPECT_EQ(png.writeIcon, "logo.png");
  const ShellOptions svg = parseShellOptions({"--write-icon", "scalable", "logo.svg"});
  // A scalable icon has no pixel size, so the size is 0. Whether an icon was asked for at all
  // shows in the file name, which stays empty without the option.
  EXPECT_EQ(svg.writeIconSize, 0);
  EXPECT_EQ(svg.writeIcon, "logo.svg");
  EXPECT_TRUE(parseShellOptions({}).writeIcon.empty());
}

}  // namespace
}  // namespace qv::desktop
