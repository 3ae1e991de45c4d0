#include "desktop_platform.hpp"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>

#include "main_thread.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv::desktop {
namespace {

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

bool hasCamera() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", ec))
    if (entry.path().filename().string().rfind("video", 0) == 0) return true;
  return false;
}

Task<void> showUri(boost::asio::any_io_executor loop, GtkWindow* window, std::string uri) {
  // Named before the co_await: GCC 12 destroys a lambda temporary converted inside one twice.
  std::function<void(std::function<void(std::variant<bool, std::exception_ptr>)>)> start = [window, uri](auto finish) {
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(window, uri.c_str(), GDK_CURRENT_TIME, &error)) {
      const std::string message = error ? error->message : "no program handles it";
      if (error) g_error_free(error);
      throw Err(ErrorCode::NOT_SUPPORTED, "The address could not be opened: " + message);
    }
    finish(true);
  };
  (void)co_await onMainThread<bool>(loop, std::move(start));
}

}  // namespace

std::string systemLocale() {
  for (const char* const* name = g_get_language_names(); *name; ++name) {
    std::string tag = *name;
    if (tag == "C" || tag == "POSIX" || tag.find('.') != std::string::npos || tag.find('@') != std::string::npos)
      continue;
    for (char& c : tag)
      if (c == '_') c = '-';
    return tag;
  }
  return "en";
}

std::string mailtoAddress(std::string_view address, std::string_view subject, std::string_view message) {
  return "mailto:" + std::string(address) + "?subject=" + percentEncode(subject) + "&body=" + percentEncode(message);
}

DesktopPlatform::DesktopPlatform(std::shared_ptr<Storage> storage, boost::asio::any_io_executor appLoop,
                                 GtkWindow* window, std::string userAgent)
    : NativePlatform(std::move(storage), std::string(DESKTOP_RUNTIME)),
      appLoop_(std::move(appLoop)),
      window_(window),
      userAgent_(std::move(userAgent)) {}

DeviceInfo DesktopPlatform::getDeviceInfo() {
  DeviceInfo info = NativePlatform::getDeviceInfo();
  info.runtime = std::string(DESKTOP_RUNTIME);
  info.userAgent = userAgent_;
  info.browser = "WebKitGTK";
  info.browserVersion = std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
                        "." + std::to_string(webkit_get_micro_version());
  info.locale = systemLocale();
  info.description = info.platform + " Device";
  return info;
}

Task<void> DesktopPlatform::setClipboard(std::string text) {
  std::function<void(std::function<void(std::variant<bool, std::exception_ptr>)>)> start =
      [text = std::move(text)](auto finish) {
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
        finish(true);
      };
  (void)co_await onMainThread<bool>(appLoop_, std::move(start));
}

Task<std::string> DesktopPlatform::getClipboard() {
  std::function<void(std::function<void(std::variant<std::string, std::exception_ptr>)>)> start = [](auto finish) {
    using Finish = decltype(finish);
    auto* pending = new Finish(std::move(finish));
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar* text, gpointer data) {
          std::unique_ptr<Finish> done(static_cast<Finish*>(data));
          (*done)(std::string(text ? text : ""));
        },
        pending);
  };
  co_return co_await onMainThread<std::string>(appLoop_, std::move(start));
}

Task<std::string> DesktopPlatform::scanQR() {
  if (!hasCamera()) throw Err(ErrorCode::NOT_SUPPORTED, "No camera found.");
  throw Err(ErrorCode::NOT_SUPPORTED, "Scanning with the camera is not available in this version.");
  co_return std::string();
}

Task<void> DesktopPlatform::stopScanQR() { co_return; }

Task<void> DesktopPlatform::composeEmail(std::string address, std::string subject, std::string message) {
  co_await showUri(appLoop_, window_, mailtoAddress(address, subject, message));
}

Task<void> DesktopPlatform::openExternalUrl(std::string url) { co_await showUri(appLoop_, window_, std::move(url)); }

Task<void> DesktopPlatform::saveFile(std::string name, std::string type, Bytes content) {
  (void)type;
  std::function<void(std::function<void(std::variant<std::optional<std::string>, std::exception_ptr>)>)> start =
      [window = window_, name](auto finish) {
        using Finish = decltype(finish);
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new("Save File", window, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                                   "_Save", "_Cancel");
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_current_name(chooser, std::filesystem::path(name).filename().c_str());
        auto* pending = new Finish(std::move(finish));
        g_object_set_data_full(G_OBJECT(dialog), "qv-finish", pending, [](gpointer data) {
          delete static_cast<Finish*>(data);
        });
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer) {
                           auto* done = static_cast<Finish*>(g_object_get_data(G_OBJECT(d), "qv-finish"));
                           std::optional<std::string> chosen;
                           if (response == GTK_RESPONSE_ACCEPT) {
                             gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                             if (file) chosen = file;
                             g_free(file);
                           }
                           (*done)(chosen);
                           g_object_unref(d);
                         }),
                         nullptr);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
      };
  const std::optional<std::string> path =
      co_await onMainThread<std::optional<std::string>>(appLoop_, std::move(start));
  if (!path) co_return;
  std::ofstream out(*path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) throw Failure("The file could not be written: " + *path);
}

}  // namespace qv::desktop
