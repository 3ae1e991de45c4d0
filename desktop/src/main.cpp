// quorvane: the desktop client's window.

#include <iostream>

#include "bridge.hpp"
#include "quorvane/encoding/error.hpp"
#include "shell.hpp"
#include "shell_options.hpp"
#include "window_icon.hpp"

// Turns the command line into one action and its exit status: 2 when the options do not parse, 1
// when the icon cannot be written, 0 after the help, the schema or the icon, and otherwise what
// runShell returns.
int main(int argc, char** argv) {
  using namespace qv::desktop;
  ShellOptions options;
  try {
    options = parseShellOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "quorvane: " << e.what() << "\n";
    return 2;
  }
  // The order decides between options given together: help first, then the schema, then the icon.
  if (options.help) {
    std::cout << shellUsage();
    return 0;
  }
  if (options.printBridgeSchema) {
    std::cout << bridgeSchemaTypeScript();
    return 0;
  }
  if (!options.writeIcon.empty()) {
    try {
      writeLogo(options.writeIcon, options.writeIconSize);
    } catch (const std::exception& e) {
      std::cerr << "quorvane: " << e.what() << "\n";
      return 1;
    }
    return 0;
  }
  return runShell(options);
}
