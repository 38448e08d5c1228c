// The OSS client against a broken endpoint whose answer seems never to end:
// reading stops a little past kMaxReplyBytes and the call fails, whatever the
// status. The stand-in ends such an answer properly at 64 MiB, so a client
// that missed its cap fails these checks at once instead of hanging.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <string>

#include "base/context.h"
#include "httpx/client.h"
#include "oss/bucket.h"
#include "oss/oss_stack.h"

namespace {

using testing_support::OssStack;

using OssEndlessAnswer = testing_support::OssStackTest;

// An endless answer to `op`, shaped by the case's own fields.
nlohmann::json Endless(const char* op, nlohmann::json shape) {
  shape["op"] = op;
  shape["endless"] = true;
  return shape;
}

// The call failed on the cut answer to the last `op` request, and the
// stand-in wrote a bit over the cap (what the socket buffers held past it),
// not the endless rest.
void ExpectCutAnswer(OssStack& stack, const base::Status& st, const std::string& op) {
  ASSERT_FALSE(st.ok());
  const base::Error& err = st.error();
  EXPECT_TRUE(err.Is(httpx::BodyTooLarge())) << err.Text();
  EXPECT_FALSE(base::IsCanceled(err)) << err.Text();
  const auto answered = stack.Log(op);
  ASSERT_FALSE(answered.empty());
  const int status = answered.back().status;
  if (status >= 200 && status <= 299) {
    EXPECT_EQ(err.Text(), "http: response body too large");
  } else {
    // The status and the request id are told; the cut body is not read as
    // an error document, even where its start would pass for one.
    EXPECT_EQ(err.Text(), "oss: service returned error: StatusCode=" + std::to_string(status) +
                              ", ErrorCode=, ErrorMessage=\"\", RequestId=" +
                              answered.back().requestId + ": http: response body too large");
  }
  const std::int64_t written = stack.ReplyBytesOnceDone(op);
  EXPECT_GT(written, oss::kMaxReplyBytes);
  EXPECT_LT(written, 32 * oss::kMaxReplyBytes);
}

struct Case {
  const char* name;
  const char* op;
  nlohmann::json shape;  // status, framing, pacing and content of the answer
};

class LastEvent : public oss::ProgressListener {
 public:
  void ProgressChanged(const oss::ProgressEvent& e) override {
    std::lock_guard lock(mu_);
    last_ = e.type;
  }
  oss::ProgressEventType Get() {
    std::lock_guard lock(mu_);
    return last_;
  }

 private:
  std::mutex mu_;
  oss::ProgressEventType last_ = oss::ProgressEventType::kStarted;
};

TEST_F(OssEndlessAnswer, ASinglePutFailsOnTheCutAnswer) {
  const std::string file = MakeFile("put.zip", 300 * 1024);
  const Case cases[] = {
      {"success, chunked blanks", "PutObject", {{"status", 200}}},
      {"success without a length, paced, XML-ish",
       "PutObject",
       {{"status", 200}, {"framing", "close"}, {"interval", 0.01}, {"fill", "<Part></Part>"}}},
      {"refusal whose error document never closes",
       "PutObject",
       {{"status", 403}, {"code", "AccessDenied"}, {"fill", "<Message>denied</Message>"}}},
      {"a whole refusal, then blanks without a length",
       "PutObject",
       {{"status", 403},
        {"framing", "close"},
        {"body",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>AccessDenied</Code>"
         "<Message>denied</Message></Error>\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stack_->ClearLog();
    stack_->AddFault(Endless(c.op, c.shape));
    LastEvent progress;
    oss::PutOptions opts;
    opts.progress = &progress;
    const base::Status st = MakeBucket().PutObjectFromFile("images/put.zip", file, opts);
    ExpectCutAnswer(*stack_, st, c.op);
    EXPECT_EQ(progress.Get(), oss::ProgressEventType::kFailed);
  }
}

TEST_F(OssEndlessAnswer, AMultipartUploadFailsOnTheCutAnswerOfAnyStep) {
  // Three parts of 102,400 bytes, sent one after the other: the answer
  // looked at is the last one of the step that got the endless answer.
  const std::string file = MakeFile("multi.zip", 3 * 102400);
  const Case cases[] = {
      {"a part's success, chunked blanks", "UploadPart", {{"part", 2}, {"status", 200}}},
      {"a part's success without a length, paced",
       "UploadPart",
       {{"part", 2}, {"status", 200}, {"framing", "close"}, {"interval", 0.01}}},
      {"a part's refusal whose error document never closes",
       "UploadPart",
       {{"part", 2}, {"status", 403}, {"code", "AccessDenied"}}},
      {"a part's refusal without a length",
       "UploadPart",
       {{"part", 1}, {"status", 403}, {"framing", "close"}, {"fill", "<Code>x</Code>"}}},
      {"the start", "InitiateMultipartUpload", {{"status", 200}, {"fill", "<UploadId>"}}},
      {"the completion", "CompleteMultipartUpload", {{"status", 200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stack_->ClearLog();
    stack_->AddFault(Endless(c.op, c.shape));
    LastEvent progress;
    oss::UploadOptions opts;
    opts.routines = 1;
    opts.progress = &progress;
    const base::Status st = MakeBucket().UploadFile("images/multi.zip", file, 102400, opts);
    ExpectCutAnswer(*stack_, st, c.op);
    EXPECT_EQ(progress.Get(), oss::ProgressEventType::kFailed);
    EXPECT_FALSE(stack_->Object("images/multi.zip").has_value());
  }
}

}  // namespace
