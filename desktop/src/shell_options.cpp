/*
 * Turns the program's arguments and a few environment variables into one ShellOptions value, and
 * holds the usage text and the choice between CPU and GPU painting. parseShellOptions lays down
 * the defaults, then the environment's values, then the arguments from left to right, so a later
 * source replaces an earlier one. The painting setting is checked only after all three are merged,
 * which lets paintsWithCpu treat whatever is neither "cpu" nor "gpu" as "auto".
 */
#include "shell_options.hpp"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "quorvane/encoding/error.hpp"
#include "quorvane/host/http_breach_service.hpp"
#include "quorvane/host/sqlite_store.hpp"

namespace qv::desktop {

ShellOptions parseShellOptions(const std::vector<std::string>& args) {
  ShellOptions options;
  options.breachService = std::string(DEFAULT_BREACH_SERVICE_URL);
  // A variable that is set but empty counts as unset here, so the default stays.
  if (const char* server = std::getenv("QUORVANE_SERVER"); server && *server) options.server = server;
  if (const char* breach = std::getenv("QUORVANE_BREACH_SERVICE"); breach && *breach) options.breachService = breach;
  // An empty value is taken over on purpose, unlike the other variables: it turns the site icons
  // off, while an unset variable keeps the default service.
  if (const char* icons = std::getenv("QUORVANE_FAVICON_SERVICE")) options.faviconService = icons;
  if (const char* store = std::getenv("QUORVANE_KEY_STORE"); store && *store) options.keyStore = store;
  if (const char* painting = std::getenv("QUORVANE_PAINTING"); painting && *painting) options.painting = painting;
  options.dataDir = defaultDataDirectory();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the argument after the current option and moves `i` onto it, so that the loop's own
    // step goes on to the next option. With {"--server", "u", "--help"}, `i` goes from 0 to 1 in
    // here and to 2 in the loop. The next argument is taken as it stands, even when it looks like
    // an option.
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw Failure(arg + " needs a value.");
      return args[++i];
    };
    if (arg == "--server") {
      options.server = value();
    } else if (arg == "--data-dir") {
      options.dataDir = value();
    } else if (arg == "--breach-service") {
      options.breachService = value();
    } else if (arg == "--favicon-service") {
      options.faviconService = value();
    } else if (arg == "--clipboard-seconds") {
      const std::string& text = value();
      int seconds = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
      // from_chars stops at the first character that does not fit, so "60s" would pass as 60
      // without the check of `end`. A number too large for an int is reported through `ec`.
      if (ec != std::errc() || end != text.data() + text.size() || seconds < 1 || seconds > 3600)
        throw Failure("--clipboard-seconds needs a whole number of seconds from 1 to 3600.");
      options.clipboardSeconds = seconds;
    } else if (arg == "--key-store") {
      options.keyStore = value();
    } else if (arg == "--painting") {
      options.painting = value();
    } else if (arg == "--automation") {
      options.automation = true;
    } else if (arg == "--bridge-schema") {
      options.printBridgeSchema = true;
    } else if (arg == "--write-icon") {
      // The size has to be read before the file, because each call of value() moves on by one
      // argument.
      const std::string size = value();
      if (size != "scalable") {
        int pixels = 0;
        const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), pixels);
        if (ec != std::errc() || end != size.data() + size.size() || pixels < 1 || pixels > 1024)
          throw Failure("--write-icon needs a size from 1 to 1024 pixels or \"scalable\", then a file.");
        // "scalable" leaves this at 0, which stands for SVG. The lower bound of 1 keeps a literal
        // "0" from meaning the same.
        options.writeIconSize = pixels;
      }
      options.writeIcon = value();
      // An empty path is also the member's default, so it could not be told apart from no request
      // at all.
      if (options.writeIcon.empty()) throw Failure("--write-icon needs a file after its size.");
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else {
      throw Failure("Unknown argument: " + arg + " (see quorvane --help).");
    }
  }
  if (options.painting != "auto" && options.painting != "cpu" && options.painting != "gpu")
    throw Failure("--painting needs auto, cpu or gpu.");
  return options;
}

bool paintsWithCpu(const std::string& painting, bool hasGpu) {
  // A fixed setting wins over what the machine has; only "auto" looks at hasGpu.
  if (painting == "cpu") return true;
  if (painting == "gpu") return false;
  return !hasGpu;
}

bool hasGpuRenderNode() {
  std::error_code error;
  // With the error code, a missing or unreadable directory gives an empty range instead of an
  // exception, and the answer is then false.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
    if (entry.path().filename().string().starts_with("renderD")) return true;
  return false;
}

std::string shellUsage() {
  return "Usage: quorvane [--server URL] [--data-dir DIR] [--breach-service URL] [--favicon-service URL]\n"
         "                [--clipboard-seconds N] [--key-store auto|secret-service|file] [--painting auto|cpu|gpu]\n"
         "\n"
         "Opens the Quorvane window.\n"
         "  --server URL          the synchronisation server's endpoint ($QUORVANE_SERVER, default\n"
         "                        http://127.0.0.1:8080/server/)\n"
         "  --data-dir DIR        where this device's encrypted data live ($QUORVANE_DATA_DIR, $XDG_DATA_HOME/quorvane\n"
         "                        or ~/.local/share/quorvane)\n"
         "  --breach-service URL  the password-breach range service of the audit ($QUORVANE_BREACH_SERVICE)\n"
         "  --favicon-service URL the site-icon service: icons come from URL + host + \".ico\"\n"
         "                        ($QUORVANE_FAVICON_SERVICE; empty for none)\n"
         "  --clipboard-seconds N how long a copied value stays on the clipboard (default 60)\n"
         "  --key-store KIND      where the session key's sealing key is kept ($QUORVANE_KEY_STORE, default auto)\n"
         "  --painting MODE       auto, cpu or gpu: how the window paints ($QUORVANE_PAINTING; auto paints with the\n"
         "                        CPU on machines without a GPU)\n"
         "  --automation          let a WebDriver session drive the window (used by WebKitWebDriver)\n"
         "  --bridge-schema       print the page's table of bridge operations and stop\n";
}

}  // namespace qv::desktop
