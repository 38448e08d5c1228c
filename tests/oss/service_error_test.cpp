/*
 * Checks how an OSS error reply becomes error text: ParseServiceError takes the code, message and
 * request id out of a response, and MakeServiceError formats them into one line, masking any of
 * the given strings that appear in it.
 */
#include <gtest/gtest.h>

#include <string>

#include "oss/crypto.h"
#include "oss/service_error.h"

namespace {

// Builds a bare response from status, body and headers, so each test feeds ParseServiceError
// exactly the reply it needs.
httpx::Response Reply(int status, std::string body, std::vector<httpx::Header> headers = {}) {
  httpx::Response r;
  r.status = status;
  r.body = std::move(body);
  r.headers = std::move(headers);
  return r;
}

TEST(ServiceError, TextCarriesStatusCodeMessageAndRequestId) {
  const auto resp =
      Reply(403,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>AccessDenied</Code>"
            "<Message>You have no right.</Message><RequestId>5C3D9175B6FC201293AD"
            "</RequestId><HostId>h</HostId><EC>0003-00000001</EC></Error>",
            {{"x-oss-request-id", "FROMHEADER"}});
  // The request id comes from the XML body even though the header carries a different one, and
  // HostId and EC do not appear in the text.
  EXPECT_EQ(oss::MakeServiceError(oss::ParseServiceError(resp), {}).Text(),
            "oss: service returned error: StatusCode=403, ErrorCode=AccessDenied, "
            "ErrorMessage=\"You have no right.\", RequestId=5C3D9175B6FC201293AD");
}

TEST(ServiceError, BodilessAnswersUseTheErrHeaderOrJustTheStatus) {
  const std::string xml =
      "<Error><Code>NoSuchBucket</Code><Message>m</Message>"
      "<RequestId>R1</RequestId></Error>";
  // With an empty body, the x-oss-err header, holding the same XML in base64, is parsed instead.
  const auto fromHeader = Reply(404, "", {{"x-oss-err", oss::Base64Encode(xml)}});
  EXPECT_EQ(oss::MakeServiceError(oss::ParseServiceError(fromHeader), {}).Text(),
            "oss: service returned error: StatusCode=404, ErrorCode=NoSuchBucket, "
            "ErrorMessage=\"m\", RequestId=R1");

  // A body that is not OSS XML leaves code and message empty; the request id is then read from the
  // header, whose name is matched regardless of case.
  const auto bare = Reply(502, "<html>bad gateway</html>", {{"X-Oss-Request-Id", "R2"}});
  EXPECT_EQ(oss::MakeServiceError(oss::ParseServiceError(bare), {}).Text(),
            "oss: service returned error: StatusCode=502, ErrorCode=, ErrorMessage=\"\", "
            "RequestId=R2");
}

TEST(ServiceError, EchoedSecretsAreMasked) {
  const auto resp = Reply(403,
                          "<Error><Code>SignatureDoesNotMatch</Code><Message>token CAIS.tok and "
                          "sig AbC= and secret S3cr3t</Message><RequestId>R</RequestId></Error>");
  // The empty entry in the mask list must not disturb masking of the others, and the error code
  // itself still shows.
  const std::string text =
      oss::MakeServiceError(oss::ParseServiceError(resp), {"S3cr3t", "CAIS.tok", "AbC=", ""})
          .Text();
  EXPECT_EQ(text.find("S3cr3t"), std::string::npos);
  EXPECT_EQ(text.find("CAIS.tok"), std::string::npos);
  EXPECT_EQ(text.find("AbC="), std::string::npos);
  EXPECT_NE(text.find("ErrorCode=SignatureDoesNotMatch"), std::string::npos);
}

}  // namespace
