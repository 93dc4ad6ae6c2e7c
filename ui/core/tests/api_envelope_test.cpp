/*
 * Checks how a status and a body become either decoded JSON or an AppException, and how the
 * payload is then taken out of its data wrapper. ensureSuccess comes first and judges the status
 * before the body. dataObject and dataList work on the decoded value and differ in how strict they
 * are about the data member. The error tests share a helper that turns the thrown exception into a
 * return value.
 */
#include "ui/core/network/api_envelope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ui/core/errors/app_exception.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;
// This phrase is built into the messages, as in "The server failed while loading countries."
const QString kAction = QStringLiteral("loading countries");

AppException thrownBy(int status, const std::string& body) {
  try {
    ApiEnvelope::ensureSuccess(status, body, kAction);
  } catch (const AppException& e) {
    return e;
  }
  ADD_FAILURE() << "no exception for status " << status;
  return AppException(AppExceptionType::unexpected, QString());
}

struct ErrorCase {
  int status;
  std::string body;
  AppExceptionType type;
  QString message;
};

TEST(ApiEnvelope, ErrorStatusesMapToTypeMessageAndStatus) {
  const QString failed = QStringLiteral("The server failed while loading countries.");
  // The body's message is used for the 4xx rows and for 503, provided it is a non-empty string in
  // a JSON object; it is not trimmed. Without one, a 4xx gives "HTTP" and its number, while 503
  // gives the general text. The other statuses here give the general text even when the body has a
  // message, as 500 and 302 show.
  const ErrorCase cases[] = {
      {404, "<html>not found</html>", AppExceptionType::api, QStringLiteral("HTTP 404")},
      {404, R"({"message":"no such country"})", AppExceptionType::api,
       QStringLiteral("no such country")},
      {400, R"({"message":"  padded  "})", AppExceptionType::api, QStringLiteral("  padded  ")},
      {402, "", AppExceptionType::api, QStringLiteral("HTTP 402")},
      {422, R"({"message":""})", AppExceptionType::api, QStringLiteral("HTTP 422")},
      {409, R"({"message":12})", AppExceptionType::api, QStringLiteral("HTTP 409")},
      {400, R"(["message"])", AppExceptionType::api, QStringLiteral("HTTP 400")},
      {401, "", AppExceptionType::unauthorized, QStringLiteral("HTTP 401")},
      {403, R"({"message":"user is banned"})", AppExceptionType::unauthorized,
       QStringLiteral("user is banned")},
      {500, R"({"message":"database down"})", AppExceptionType::api, failed},
      {502, "", AppExceptionType::api, failed},
      {503, R"({"message":"maintenance"})", AppExceptionType::api, QStringLiteral("maintenance")},
      {503, "", AppExceptionType::api, failed},
      {302, R"({"message":"moved"})", AppExceptionType::api, failed},
      {101, "", AppExceptionType::api, failed},
      {600, "", AppExceptionType::api, failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    const AppException e = thrownBy(c.status, c.body);
    EXPECT_EQ(e.type(), c.type);
    EXPECT_EQ(e.message(), c.message);
    // The status is kept for each row, also where the message no longer shows it.
    EXPECT_EQ(e.statusCode(), c.status);
  }
}

TEST(ApiEnvelope, SuccessDecodesAnyJsonValue) {
  // An empty body with 204 counts as an empty object, so callers can look up members without a
  // special case.
  EXPECT_EQ(ApiEnvelope::ensureSuccess(204, "", kAction), Json::object());
  EXPECT_TRUE(ApiEnvelope::ensureSuccess(200, "null", kAction).is_null());
  EXPECT_EQ(ApiEnvelope::ensureSuccess(201, "[1,2]", kAction), Json::parse("[1,2]"));
  EXPECT_EQ(ApiEnvelope::ensureSuccess(299, "\"text\"", kAction), "text");
  // 21.0 stays a floating-point number, not the integer 21.
  EXPECT_TRUE(ApiEnvelope::ensureSuccess(200, "21.0", kAction).is_number_float());
}

TEST(ApiEnvelope, MalformedSuccessBodyIsUnexpectedWithTheFormatErrorAsCause) {
  // A lone space is malformed, unlike the empty body accepted above. The last entry is a quoted
  // string with bytes that are not valid UTF-8, which the parser rejects.
  for (const std::string body : {"not json", " ", "{\"a\":", "\"\xff\xfe\""}) {
    SCOPED_TRACE(body);
    const AppException e = thrownBy(200, body);
    EXPECT_EQ(e.type(), AppExceptionType::unexpected);
    EXPECT_EQ(e.message(),
              QStringLiteral("Received a malformed response while loading countries."));
    // The request itself succeeded, so the 200 is not reported as an error status.
    EXPECT_EQ(e.statusCode(), std::nullopt);
    ASSERT_TRUE(e.cause());
    // The cause is an exception_ptr, whose type can only be checked by throwing it again.
    EXPECT_THROW(std::rethrow_exception(e.cause()), Json::parse_error);
  }
}

TEST(ApiEnvelope, DataObjectUnwrapsAnInnerObjectOnly) {
  // Unwrapping drops the members beside data, here x. If data is a list or null, the whole outer
  // object comes back unchanged.
  EXPECT_EQ(ApiEnvelope::dataObject(Json::parse(R"({"data":{"id":"1"},"x":2})")),
            Json::parse(R"({"id":"1"})"));
  const Json withList = Json::parse(R"({"data":[1],"x":2})");
  EXPECT_EQ(ApiEnvelope::dataObject(withList), withList);
  const Json withNull = Json::parse(R"({"data":null})");
  EXPECT_EQ(ApiEnvelope::dataObject(withNull), withNull);

  for (const char* notObject : {"null", "[]", "\"text\"", "3"}) {
    SCOPED_TRACE(notObject);
    try {
      ApiEnvelope::dataObject(Json::parse(notObject));
      ADD_FAILURE() << "no exception";
    } catch (const AppException& e) {
      EXPECT_EQ(e.type(), AppExceptionType::unexpected);
      EXPECT_EQ(e.message(), QStringLiteral("Expected a JSON object response."));
      EXPECT_EQ(e.statusCode(), std::nullopt);
    }
  }
}

TEST(ApiEnvelope, DataListReturnsTheListItselfOrAnEmptyOne) {
  const Json list = Json::parse("[1,2]");
  // Comparing addresses proves that no copy is made. The result refers into the argument, so the
  // argument must outlive it.
  EXPECT_EQ(&ApiEnvelope::dataList(list), &list);
  const Json wrapped = Json::parse(R"({"data":[3]})");
  EXPECT_EQ(&ApiEnvelope::dataList(wrapped), &wrapped["data"]);
  // A missing or null data member means an empty list and not an error.
  EXPECT_EQ(ApiEnvelope::dataList(Json::object()), Json::array());
  EXPECT_EQ(ApiEnvelope::dataList(Json::parse(R"({"data":null})")), Json::array());

  // A data member of another kind is an error here, whereas dataObject would hand back the outer
  // object.
  for (const char* notList :
       {R"({"data":{}})", R"({"data":"x"})", R"({"data":1})", "null", "\"x\"", "4"}) {
    SCOPED_TRACE(notList);
    try {
      ApiEnvelope::dataList(Json::parse(notList));
      ADD_FAILURE() << "no exception";
    } catch (const AppException& e) {
      EXPECT_EQ(e.type(), AppExceptionType::unexpected);
      EXPECT_EQ(e.message(), QStringLiteral("Expected a JSON array response."));
    }
  }
}

}  // namespace
}  // namespace ferrowyn::ui
