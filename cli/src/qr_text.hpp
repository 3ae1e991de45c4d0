#pragma once
// QR codes drawn with text, for addresses a phone should scan from the terminal (an authenticator app's
// otpauth:// address).

#include <string>
#include <string_view>

namespace qv::cli {

/// The QR code of `text` drawn with Unicode half blocks, two modules per character row, with the quiet
/// zone around it. With `colours`, dark modules are painted black on white through terminal colour codes,
/// so that the code scans on light and dark terminals alike; without, dark modules are drawn as blocks (for
/// a light background). Empty when the text does not fit in a QR code.
[[nodiscard]] std::string qrText(std::string_view text, bool colours);

}  // namespace qv::cli
