#pragma once
// The desktop shell's platform: the host's platform plus the window's clipboard, the native save dialog,
// the system's handlers for web and mail addresses, QR codes read from the screen, an image file or the
// camera, and the device description of this shell.

#include <gtk/gtk.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qr_scan.hpp"
#include "quorvane/host/native_platform.hpp"

namespace qv::desktop {

/// The fixed identifier of this shell in the device description.
inline constexpr std::string_view DESKTOP_RUNTIME = "gtk";

/// The locale tag of the user's language from the environment ("de_AT.UTF-8" gives "de-AT"); "en" when
/// none is set.
[[nodiscard]] std::string systemLocale();

/// The platform of the desktop window. Its services run on the GTK main thread and are awaited on the App
/// loop.
class DesktopPlatform final : public NativePlatform, public QrScanner {
 public:
  /// A platform over `storage` whose services act for `window`; `userAgent` and the engine's version come
  /// from the web view.
  DesktopPlatform(std::shared_ptr<Storage> storage, boost::asio::any_io_executor appLoop, GtkWindow* window,
                  std::string userAgent);
  /// Stops every camera scan and waits for its thread: nothing is posted to the App loop afterwards.
  ~DesktopPlatform() override;
  DesktopPlatform(const DesktopPlatform&) = delete;
  DesktopPlatform& operator=(const DesktopPlatform&) = delete;

  [[nodiscard]] DeviceInfo getDeviceInfo() override;
  [[nodiscard]] Task<void> setClipboard(std::string text) override;
  [[nodiscard]] Task<std::string> getClipboard() override;
  /// Reads a QR code with the camera (see scanQrFrom).
  [[nodiscard]] Task<std::string> scanQR() override;
  /// Stops a camera scan under way; it then answers with an empty text.
  [[nodiscard]] Task<void> stopScanQR() override;
  /// Screen: the whole display as it is now (this window included). File: an image the user picks with the
  /// native file chooser. Camera: the first video device, until a code is seen or stopScanQR.
  [[nodiscard]] Task<std::string> scanQrFrom(QrSource source) override;
  /// Under automation only: the image file chooser answers with `path` at once instead of opening.
  void answerImageChooserWith(std::string path);
  [[nodiscard]] Task<void> composeEmail(std::string address, std::string subject, std::string message) override;
  [[nodiscard]] Task<void> openExternalUrl(std::string url) override;
  /// Asks where to save with the native dialog and writes the file there; nothing is written when the user
  /// cancels.
  [[nodiscard]] Task<void> saveFile(std::string name, std::string type, Bytes content) override;
  /// Under automation only: saving writes into `directory` under the suggested name instead of asking.
  void answerSaveChooserWith(std::string directory);

 private:
  boost::asio::any_io_executor appLoop_;
  GtkWindow* window_;
  std::string userAgent_;
  std::optional<std::string> imageChooserAnswer_;
  std::optional<std::string> saveChooserAnswer_;
  /// Set to stop the camera scan under way (touched on the App loop only; read by the scanning thread).
  std::shared_ptr<std::atomic<bool>> cameraStop_;
  /// The camera threads started, each with its stop flag; joined when the platform goes.
  std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> cameraThreads_;

  [[nodiscard]] Task<std::string> scanScreen();
  [[nodiscard]] Task<std::string> scanImageFile();
  [[nodiscard]] Task<std::string> scanCamera();
};

/// The mailto: address of a new e-mail (subject and message percent-encoded).
[[nodiscard]] std::string mailtoAddress(std::string_view address, std::string_view subject, std::string_view message);

}  // namespace qv::desktop
