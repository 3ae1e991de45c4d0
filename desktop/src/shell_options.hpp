#pragma once
// The desktop program's settings: from its arguments, then the environment, then the defaults.

#include <filesystem>
#include <string>
#include <vector>

namespace qv::desktop {

/// What the shell was asked to do.
struct ShellOptions {
  /// The server's endpoint (a URL ending in "/server/").
  std::string server = "http://127.0.0.1:8080/server/";
  /// Where the local store and the session key file live.
  std::filesystem::path dataDir;
  /// Base address of the password-breach range service.
  std::string breachService;
  /// Base address of the site-icon service: an icon is fetched from it + "<host>.ico" (empty: none).
  std::string faviconService = "https://icons.duckduckgo.com/ip3/";
  /// How long a copied value stays on the clipboard, in seconds.
  int clipboardSeconds = 60;
  /// Where the session key's sealing key is kept: "auto", "secret-service" or "file".
  std::string keyStore = "auto";
  /// How the web view paints: "cpu" (the engine's CPU rasterizer), "gpu" (its GL rasterizer) or "auto"
  /// (the CPU one where the machine has no GPU, whose GL would be emulated on the CPU anyway).
  std::string painting = "auto";
  /// Driven by a WebDriver session (WebKitWebDriver starts the program with --automation).
  bool automation = false;
  /// Print the page's operation table and stop.
  bool printBridgeSchema = false;
  /// Write the logo to this file and stop (packaging: `--write-icon SIZE FILE`; not in the usage).
  std::filesystem::path writeIcon;
  /// The size of that icon in pixels; 0 for a scalable SVG (SIZE "scalable").
  int writeIconSize = 0;
  /// Print the usage and stop.
  bool help = false;
};

/// The options from the arguments (argv without the program's name) and the environment; a Failure names a
/// bad argument.
[[nodiscard]] ShellOptions parseShellOptions(const std::vector<std::string>& args);

/// Whether the web view should paint with the CPU rasterizer, for a `painting` setting on a machine that
/// has a GPU render node or not. An invalid setting is refused when the options are read.
[[nodiscard]] bool paintsWithCpu(const std::string& painting, bool hasGpu);

/// Whether the machine has a GPU render node (/dev/dri/renderD*).
[[nodiscard]] bool hasGpuRenderNode();

/// The usage text.
[[nodiscard]] std::string shellUsage();

}  // namespace qv::desktop
