/*
 * Checks how failures become Err values and how an Err turns into wire text, JSON and a printable
 * report. A code travels as its wire text, which need not resemble the enumerator's name, and a
 * code unknown to the enum must survive the trip as plain text. Err::from covers the other
 * entrance, where a caught exception of another type is wrapped.
 */
#include <gtest/gtest.h>

#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"

namespace {

using qv::Err;
using qv::ErrorCode;

TEST(Err, WireTextsRoundTrip) {
  struct Case {
    ErrorCode code;
    const char* text;
  } cases[] = {{ErrorCode::OUTDATED_REVISION, "merge_conflict"},
               {ErrorCode::AUTHENTICATION_REQUIRED, "email_verification_required"},
               {ErrorCode::AUTHENTICATION_FAILED, "email_verification_failed"},
               {ErrorCode::AUTHENTICATION_TRIES_EXCEEDED, "email_verification_tries_exceeded"},
               {ErrorCode::DECRYPTION_FAILED, "decryption_failed"},
               {ErrorCode::INVALID_1PUX, "invalid_1pux"},
               {ErrorCode::MAX_REQUEST_AGE_EXCEEDED, "max_request_age_exceeded"}};
  for (const auto& c : cases) {
    EXPECT_EQ(qv::wireText(c.code), c.text);
    EXPECT_EQ(qv::errorCodeFromWire(c.text), c.code);
  }
  // The enumerator's own name is not a wire text, so the lookup yields no value.
  EXPECT_FALSE(qv::errorCodeFromWire("OUTDATED_REVISION").has_value());
}

TEST(Err, MessageFallsBackToWrappedFailure) {
  auto inner = std::make_exception_ptr(std::runtime_error("disk full"));
  // With an empty message of its own, the Err reports the text of the wrapped exception. Without a
  // wrapped exception, as in the last check, the message stays empty.
  Err wrapped(ErrorCode::UNKNOWN_ERROR, "", inner);
  EXPECT_EQ(wrapped.message(), "disk full");
  EXPECT_EQ(wrapped.originalError(), inner);
  EXPECT_NE(wrapped.trace().find("disk full"), std::string::npos);
  EXPECT_EQ(Err(ErrorCode::NOT_FOUND).message(), "");
}

TEST(Err, RawFormAndResponseReading) {
  qv::Json raw = Err(ErrorCode::OUTDATED_REVISION, "stale").toRaw();
  EXPECT_EQ(raw.find("code")->asString(), "merge_conflict");
  EXPECT_EQ(raw.find("message")->asString(), "stale");
  EXPECT_TRUE(raw.find("stack")->isString());

  Err expired = Err::fromRaw(qv::unmarshal(R"({"code":"session_expired","message":"Session expired","stack":"x"})"));
  EXPECT_TRUE(expired.is(ErrorCode::SESSION_EXPIRED));
  EXPECT_EQ(expired.message(), "Session expired");

  // code() is empty for an unlisted code, while codeText() keeps the received text so that toRaw()
  // can pass it on unchanged.
  Err unknown = Err::fromRaw(qv::unmarshal(R"({"code":"brand_new_code","message":"m"})"));
  EXPECT_FALSE(unknown.code().has_value());
  EXPECT_EQ(unknown.codeText(), "brand_new_code");
  EXPECT_EQ(unknown.toRaw().find("code")->asString(), "brand_new_code");
}

TEST(Err, FiveLineReport) {
  Err e(ErrorCode::DECRYPTION_FAILED, "bad");
  std::string s = e.toString();
  // rfind with position 0 can match only at the start, which makes this a prefix test. The time
  // comes from the error itself and the trace's content is left out, so the result does not depend
  // on the clock or the platform.
  EXPECT_EQ(s.rfind("Time: " + e.time().toISOString() + "\nError Code: decryption_failed\nError Message: bad\n"
                    "Stack Trace:\n", 0),
            0u);
  EXPECT_EQ(s.back(), '\n');
}

TEST(Err, PlainFailuresBecomeUnknownError) {
  Err e = Err::from(std::make_exception_ptr(qv::Failure("App needs to be unlocked first")));
  EXPECT_TRUE(e.is(ErrorCode::UNKNOWN_ERROR));
  EXPECT_EQ(e.message(), "App needs to be unlocked first");
  // An Err passes through with its own code and is not wrapped again as UNKNOWN_ERROR.
  Err same = Err::from(std::make_exception_ptr(Err(ErrorCode::NOT_FOUND, "x")));
  EXPECT_TRUE(same.is(ErrorCode::NOT_FOUND));
}

}  // namespace
