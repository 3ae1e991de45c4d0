/*
 * Turns the time between two moments into a short translated text such as "3 minutes ago".
 */
#include "quorvane/protocol/auth_prompt.hpp"

#include "quorvane/encoding/translate.hpp"

namespace qv {

std::string timeSince(const Timestamp& then, const Timestamp& now) {
  // Each division drops the remainder, so 119 seconds still reads "a minute ago". A moment in the
  // future gives a negative count and reads "just now".
  const std::int64_t seconds = (now.millis() - then.millis()) / 1000;
  if (seconds < 5) return translate("just now");
  if (seconds < 60) return translate("{0} seconds ago", {std::to_string(seconds)});
  const std::int64_t minutes = seconds / 60;
  if (minutes == 1) return translate("a minute ago");
  if (minutes < 60) return translate("{0} minutes ago", {std::to_string(minutes)});
  const std::int64_t hours = minutes / 60;
  if (hours == 1) return translate("an hour ago");
  if (hours < 24) return translate("{0} hours ago", {std::to_string(hours)});
  const std::int64_t days = hours / 24;
  if (days == 1) return translate("a day ago");
  return translate("{0} days ago", {std::to_string(days)});
}

}  // namespace qv
