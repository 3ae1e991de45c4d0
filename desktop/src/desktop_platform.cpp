/*
 * Runs the desktop shell's platform services as coroutines: GTK calls go to the main thread
 * through onMainThread, image decoding goes through offload, and the App loop awaits the results.
 * scanQrFrom picks one of three QR sources; screen and file scans make a GrayImage and decode it,
 * while the camera path lets zbar both watch and decode. A camera scan shares an atomic stop flag
 * with its own thread, and stopScanQR, a newer scan or the destructor sets it. Web and mail
 * addresses share showUri, and the open and save dialogs share chooseFile.
 */
#include "desktop_platform.hpp"

#include <webkit2/webkit2.h>

#include <zbar.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "main_thread.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv::desktop {

// Under C++, zbar.h declares its C interface inside namespace zbar.
using namespace zbar;
namespace {

// Keeps letters, digits and - _ . ~ and writes any other byte as % with two uppercase hex digits.
// It works on bytes, so the two UTF-8 bytes of "é" become %C3%A9.
std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative and the shift below would index
    // before kHex.
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += c;
    } else {
      out += '%';
      // The high four bits come first: "/" is 0x2F, so 2 and 15 give "%2F".
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

/// The largest image file read for a QR code, in pixels (larger ones are refused before decoding).
constexpr long long kMaxImagePixels = 64LL * 1024 * 1024;

// Answers with an empty image for any pixel layout but 8-bit RGB, which scanImageFile reports as
// unreadable. The pixbuf stays the caller's to release.
GrayImage grayOf(GdkPixbuf* pixbuf) {
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB)
    return {};
  // The row stride is passed besides the width because a pixbuf may pad its rows, so width times
  // channels does not locate the next row.
  return toGray(gdk_pixbuf_read_pixels(pixbuf), gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf),
                static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf)), gdk_pixbuf_get_n_channels(pixbuf));
}

/// The first video device by name ("/dev/video0" before "/dev/video1"); empty when there is none.
std::string firstVideoDevice() {
  std::vector<std::string> devices;
  std::error_code ec;
  // With the error_code, a /dev that cannot be opened gives an empty range, and the result is then
  // the same as for no device.
  for (const auto& entry : std::filesystem::directory_iterator("/dev", ec))
    if (entry.path().filename().string().rfind("video", 0) == 0) devices.push_back(entry.path().string());
  // This is plain text order, so "/dev/video10" comes before "/dev/video2".
  std::sort(devices.begin(), devices.end());
  return devices.empty() ? std::string() : devices.front();
}

/// Watches `device` with zbar until a QR code is seen (its text), `stop` is set (empty text), or the
/// device fails. Blocks: runs on a thread of its own.
std::string watchCamera(const std::string& device, const std::atomic<bool>& stop) {
  // The 0 asks zbar for no threads of its own. The unique_ptr destroys the processor on every way
  // out, the throws below included.
  std::unique_ptr<zbar_processor_t, decltype(&zbar_processor_destroy)> processor(zbar_processor_create(0),
                                                                                &zbar_processor_destroy);
  if (!processor) throw Err(ErrorCode::NOT_SUPPORTED, "The camera could not be used.");
  // ZBAR_NONE addresses all symbologies at once. They must be switched off before QR is switched
  // on; the other order would disable QR again.
  zbar_processor_set_config(processor.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_processor_set_config(processor.get(), ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  // Asks for the code's bytes as they are, without zbar's character set conversion.
  zbar_processor_set_config(processor.get(), ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
  // The last 0 keeps zbar from opening a preview window.
  if (zbar_processor_init(processor.get(), device.c_str(), 0) != 0)
    throw Err(ErrorCode::NOT_SUPPORTED, "The camera could not be opened: " + device);
  while (!stop.load()) {
    // Waits at most 300 ms for a code, so that the stop flag is looked at again between rounds. A
    // negative result is a failure, and 0 means that the time ran out.
    const int found = zbar_process_one(processor.get(), 300);
    if (found < 0) throw Err(ErrorCode::NOT_SUPPORTED, "The camera stopped working: " + device);
    if (found == 0) continue;
    const zbar_symbol_set_t* results = zbar_processor_get_results(processor.get());
    std::optional<std::string> text;
    // Takes the first QR symbol that has data and ends the walk there. The length is passed on, so
    // a zero byte inside the data does not cut the text short.
    for (const zbar_symbol_t* s = results ? zbar_symbol_set_first_symbol(results) : nullptr; s && !text;
         s = zbar_symbol_next(s))
      if (zbar_symbol_get_type(s) == ZBAR_QRCODE && zbar_symbol_get_data(s))
        text = std::string(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
    // zbar hands out the result set with its reference count raised, and this gives that reference
    // back. The text has been copied by now.
    if (results) zbar_symbol_set_ref(results, -1);
    if (text) return *text;
  }
  return std::string();
}

// Opens an address with the program the system has for it. A throw inside `start` is caught by
// onMainThread, which rejects the completion awaited here. The bool only stands for "done", and
// its value is dropped.
Task<void> showUri(boost::asio::any_io_executor loop, GtkWindow* window, std::string uri) {
  // Named before the co_await: GCC 12 destroys a lambda temporary converted inside one twice.
  std::function<void(std::function<void(std::variant<bool, std::exception_ptr>)>)> start = [window, uri](auto finish) {
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(window, uri.c_str(), GDK_CURRENT_TIME, &error)) {
      // The message is copied first because freeing the GError frees its text too.
      const std::string message = error ? error->message : "no program handles it";
      if (error) g_error_free(error);
      throw Err(ErrorCode::NOT_SUPPORTED, "The address could not be opened: " + message);
    }
    finish(true);
  };
  (void)co_await onMainThread<bool>(loop, std::move(start));
}

// A native file chooser on the main thread: the chosen path, or nothing when it was cancelled. `setUp`
// adds filters or a suggested name before it shows.
Task<std::optional<std::string>> chooseFile(boost::asio::any_io_executor loop, GtkWindow* window, std::string title,
                                            GtkFileChooserAction action, std::function<void(GtkFileChooser*)> setUp) {
  // Named before the co_await: GCC 12 destroys a lambda temporary converted inside one twice.
  std::function<void(std::function<void(std::variant<std::optional<std::string>, std::exception_ptr>)>)> start =
      [window, title = std::move(title), action, setUp = std::move(setUp)](auto finish) {
        using Finish = decltype(finish);
        // The underscore marks the letter that serves as the button's keyboard mnemonic.
        const char* accept = action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open";
        // The caller owns the reference returned here. It must outlast this function, which only
        // shows the dialog and returns; the response handler releases it.
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), window, action, accept, "_Cancel");
        setUp(GTK_FILE_CHOOSER(dialog));
        // The answer comes after this function has returned, so `finish` moves to the heap.
        auto* pending = new Finish(std::move(finish));
        // Ties the heap copy to the dialog: GLib runs the deleter when the dialog goes, so the
        // response handler must not delete it itself.
        g_object_set_data_full(G_OBJECT(dialog), "qv-finish", pending, [](gpointer data) {
          delete static_cast<Finish*>(data);
        });
        // The plus turns the lambda into a plain function pointer, which G_CALLBACK needs. That
        // rules out captures, so the handler fetches `finish` from the dialog's data.
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer) {
                           auto* done = static_cast<Finish*>(g_object_get_data(G_OBJECT(d), "qv-finish"));
                           std::optional<std::string> chosen;
                           if (response == GTK_RESPONSE_ACCEPT) {
                             // Null when the choice has no local path, which then counts as
                             // cancelled. The string is the caller's to free, and g_free accepts
                             // null.
                             gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                             if (file) chosen = file;
                             g_free(file);
                           }
                           (*done)(chosen);
                           // Comes last because `done` points into the dialog's data, which goes
                           // with the final reference.
                           g_object_unref(d);
                         }),
                         nullptr);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
      };
  co_return co_await onMainThread<std::optional<std::string>>(loop, std::move(start));
}

}  // namespace

std::string systemLocale() {
  // GLib lists the names by preference and ends the array with null.
  for (const char* const* name = g_get_language_names(); *name; ++name) {
    std::string tag = *name;
    // For "de_AT.UTF-8" the list also holds "de_AT", so skipping the entry with the encoding still
    // reaches the right tag. "C" and "POSIX" name no language.
    if (tag == "C" || tag == "POSIX" || tag.find('.') != std::string::npos || tag.find('@') != std::string::npos)
      continue;
    for (char& c : tag)
      if (c == '_') c = '-';
    return tag;
  }
  return "en";
}

// Encoding keeps the text inside its own field: the subject "A & B" becomes "A%20%26%20B", so its
// & cannot start another field.
std::string mailtoAddress(std::string_view address, std::string_view subject, std::string_view message) {
  return "mailto:" + std::string(address) + "?subject=" + percentEncode(subject) + "&body=" + percentEncode(message);
}

// The window is kept as a plain pointer without a reference of its own, so it must outlive the
// services that use it.
DesktopPlatform::DesktopPlatform(std::shared_ptr<Storage> storage, boost::asio::any_io_executor appLoop,
                                 GtkWindow* window, std::string userAgent)
    : NativePlatform(std::move(storage), std::string(DESKTOP_RUNTIME)),
      appLoop_(std::move(appLoop)),
      window_(window),
      userAgent_(std::move(userAgent)) {}

// Starts from the host's description and replaces what differs in this shell; `platform` is kept
// and reused for the description text.
DeviceInfo DesktopPlatform::getDeviceInfo() {
  DeviceInfo info = NativePlatform::getDeviceInfo();
  info.runtime = std::string(DESKTOP_RUNTIME);
  info.userAgent = userAgent_;
  info.browser = "WebKitGTK";
  // These functions report the library loaded at run time, not the headers used for the build.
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
        // GTK copies the text, so the captured string may go once `start` is done.
        gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
        finish(true);
      };
  (void)co_await onMainThread<bool>(appLoop_, std::move(start));
}

Task<std::string> DesktopPlatform::getClipboard() {
  std::function<void(std::function<void(std::variant<std::string, std::exception_ptr>)>)> start = [](auto finish) {
    using Finish = decltype(finish);
    // The clipboard's owner may answer later, after this lambda has returned, so `finish` has to
    // live on the heap until the callback.
    auto* pending = new Finish(std::move(finish));
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar* text, gpointer data) {
          // Takes the heap copy back, so it is freed after the call. Text is null when the
          // clipboard holds none, and the caller then gets an empty string.
          std::unique_ptr<Finish> done(static_cast<Finish*>(data));
          (*done)(std::string(text ? text : ""));
        },
        pending);
  };
  co_return co_await onMainThread<std::string>(appLoop_, std::move(start));
}

Task<std::string> DesktopPlatform::scanQR() { co_return co_await scanQrFrom(QrSource::Camera); }

Task<void> DesktopPlatform::stopScanQR() {
  // Only sets the flag and does not wait: the thread sees it after its current zbar round. Without
  // a scan under way nothing happens.
  if (cameraStop_) cameraStop_->store(true);
  cameraStop_.reset();
  co_return;
}

void DesktopPlatform::answerImageChooserWith(std::string path) { imageChooserAnswer_ = std::move(path); }

void DesktopPlatform::answerSaveChooserWith(std::string directory) { saveChooserAnswer_ = std::move(directory); }

Task<std::string> DesktopPlatform::scanQrFrom(QrSource source) {
  switch (source) {
    case QrSource::Screen:
      co_return co_await scanScreen();
    case QrSource::File:
      co_return co_await scanImageFile();
    // Leaves the switch for the return below, which gives the coroutine an answer for any value.
    case QrSource::Camera:
      break;
  }
  co_return co_await scanCamera();
}

Task<std::string> DesktopPlatform::scanScreen() {
  // The capture runs on the main thread; decoding runs on a worker.
  std::function<void(std::function<void(std::variant<GrayImage, std::exception_ptr>)>)> start = [](auto finish) {
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* shot =
        root ? gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root))
             : nullptr;
    // The throw reaches the waiting coroutine through onMainThread's catch.
    if (!shot) throw Err(ErrorCode::NOT_SUPPORTED, "The screen could not be captured.");
    GrayImage gray = grayOf(shot);
    g_object_unref(shot);
    finish(std::move(gray));
  };
  GrayImage screen = co_await onMainThread<GrayImage>(appLoop_, std::move(start));
  // The closure owns the pixels, so the decoding does not depend on this coroutine's local image.
  auto decode = [screen = std::move(screen)] { return decodeQr(screen); };
  const std::optional<std::string> text = co_await offload(std::move(decode));
  if (!text) throw Err(ErrorCode::NOT_FOUND, "No QR code found on the screen.");
  co_return *text;
}

Task<std::string> DesktopPlatform::scanImageFile() {
  // A preset answer is copied, not used up, so it serves later scans too.
  std::optional<std::string> path = imageChooserAnswer_;
  if (!path) {
    std::function<void(GtkFileChooser*)> setUp = [](GtkFileChooser* chooser) {
      GtkFileFilter* images = gtk_file_filter_new();
      gtk_file_filter_set_name(images, "Images");
      gtk_file_filter_add_pixbuf_formats(images);
      gtk_file_chooser_add_filter(chooser, images);
    };
    std::string title = "Choose an Image with a QR Code";
    path = co_await chooseFile(appLoop_, window_, std::move(title), GTK_FILE_CHOOSER_ACTION_OPEN, std::move(setUp));
    if (!path) co_return std::string();  // cancelled
  }
  auto read = [file = *path]() -> std::optional<std::string> {
    gint width = 0;
    gint height = 0;
    // Reads the size from the file's header, so the limit can be tested before memory is spent on
    // the pixels.
    if (!gdk_pixbuf_get_file_info(file.c_str(), &width, &height))
      throw Err(ErrorCode::ENCODING_ERROR, "The image could not be read.");
    // Widened before multiplying: 65536 x 65536 would overflow a 32-bit int. The limit is 67108864
    // pixels, so 8192 x 8192 still passes.
    if (static_cast<long long>(width) * height > kMaxImagePixels)
      throw Err(ErrorCode::ENCODING_ERROR, "The image is too large to be scanned.");
    GError* error = nullptr;
    GdkPixbuf* image = gdk_pixbuf_new_from_file(file.c_str(), &error);
    if (error) g_error_free(error);
    if (!image) throw Err(ErrorCode::ENCODING_ERROR, "The image could not be read.");
    const GrayImage gray = grayOf(image);
    g_object_unref(image);
    // grayOf gives no pixels for a layout it does not take; without this test that would be
    // reported as an image without a code.
    if (gray.pixels.empty()) throw Err(ErrorCode::ENCODING_ERROR, "The image could not be read.");
    return decodeQr(gray);
  };
  const std::optional<std::string> text = co_await offload(std::move(read));
  if (!text) throw Err(ErrorCode::NOT_FOUND, "No QR code found in the image.");
  co_return *text;
}

DesktopPlatform::~DesktopPlatform() {
  for (auto& [thread, stop] : cameraThreads_) {
    // Set before the join, which would otherwise wait for a code to be seen. Ended threads are
    // still in the list and need the join too, since destroying a joinable std::thread terminates
    // the program.
    stop->store(true);
    if (thread.joinable()) thread.join();
  }
}

Task<std::string> DesktopPlatform::scanCamera() {
  const std::string device = firstVideoDevice();
  if (device.empty()) throw Err(ErrorCode::NOT_SUPPORTED, "No camera found.");
  if (cameraStop_) cameraStop_->store(true);  // one camera scan at a time: the newer one wins
  // Each scan has its own flag, so starting a new one cannot clear the stop request of the one
  // before. Shared ownership keeps it alive for the thread after cameraStop_ lets go.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  cameraStop_ = stop;
  auto done = std::make_shared<Completion<std::string>>(appLoop_);
  // A thread of its own: watching the camera blocks for as long as the user takes.
  cameraThreads_.emplace_back(std::thread([executor = appLoop_, done, stop, device] {
    std::variant<std::string, std::exception_ptr> outcome;
    // An exception that leaves a thread's function ends the program, so a failure is carried to
    // the App loop as a value.
    try {
      outcome = watchCamera(device, *stop);
    } catch (...) {
      outcome = std::current_exception();
    }
    boost::asio::post(executor, [done, outcome = std::move(outcome)]() mutable {
      if (auto* failure = std::get_if<std::exception_ptr>(&outcome))
        done->reject(*failure);
      else
        done->resolve(std::move(std::get<std::string>(outcome)));
    });
  }), stop);
  std::string text = co_await waitFor(done);
  // A newer scan may have put its own flag here during the wait; clearing that one would leave
  // stopScanQR with nothing to set.
  if (cameraStop_ == stop) cameraStop_.reset();
  co_return text;
}

Task<void> DesktopPlatform::composeEmail(std::string address, std::string subject, std::string message) {
  co_await showUri(appLoop_, window_, mailtoAddress(address, subject, message));
}

Task<void> DesktopPlatform::openExternalUrl(std::string url) { co_await showUri(appLoop_, window_, std::move(url)); }

Task<void> DesktopPlatform::saveFile(std::string name, std::string type, Bytes content) {
  (void)type;
  std::function<void(GtkFileChooser*)> setUp = [name](GtkFileChooser* chooser) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // Only the last part of the name is offered: "a/b.txt" becomes "b.txt".
    gtk_file_chooser_set_current_name(chooser, std::filesystem::path(name).filename().c_str());
  };
  std::string title = "Save File";
  std::optional<std::string> path;
  // The preset directory skips the dialog, and with it the question about overwriting.
  if (saveChooserAnswer_)
    path = (std::filesystem::path(*saveChooserAnswer_) / std::filesystem::path(name).filename()).string();
  else
    path = co_await chooseFile(appLoop_, window_, std::move(title), GTK_FILE_CHOOSER_ACTION_SAVE, std::move(setUp));
  if (!path) co_return;
  std::ofstream out(*path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  // Closing flushes what is still buffered, so a late write error shows in the test below. A
  // failed open is caught there too, because the stream stays in its failed state.
  out.close();
  if (!out) throw Failure("The file could not be written: " + *path);
}

}  // namespace qv::desktop
