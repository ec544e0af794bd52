// A save that meets a failing file operation stores nothing, answers with
// a nonzero code and leaves no file behind; one that answers 0 stored the
// whole message.
#include <gtest/gtest.h>

#include <algorithm>

#include "fido_test_area.h"
#include "testkit/fault_platform.h"

namespace vantrel::testing {
namespace {

// The fault platform, on a file system that can make files without a name
// or (namedOnly) one that cannot, where messages are built in named
// temporary files.
class SwitchableFaults : public FaultPlatform {
 public:
  bool namedOnly = false;
  uint16_t CreateUnnamedFileIn(FileHandle dir, FileHandle* handle) override {
    if (!namedOnly) return FaultPlatform::CreateUnnamedFileIn(dir, handle);
    *handle = kNoHandle;
    return kDosInvalidFunction;
  }
};

class FidoFaultTest : public ::testing::Test {
 protected:
  FidoFaultTest() : scoped_(platform_), areaDir_(dir_.Join("netmail")) {}

  void Reset() {
    std::filesystem::remove_all(areaDir_);
    std::filesystem::create_directories(areaDir_);
    WriteFileBytes(areaDir_ + "/1.msg", Old());
  }
  static std::string Old() { return RawHeader{}.Bytes() + "old" + std::string(1, '\0'); }

  // Opens the area and saves one message with a text longer than the
  // window, so that building it writes the window back.
  uint16_t Save() {
    FidoMessageBase area;
    area.SetAreaPath(areaDir_);
    uint16_t rc = area.OpenArea();
    if (rc != 0) return rc;
    area.BeginNewMessage();
    area.SetFromName("Vantrel");
    area.SetMailKind(2);
    area.SetOrigAddress(NetAddress{2, 250, 12, 0});
    for (int i = 0; i < 300; ++i) area.WriteLine("Line " + std::to_string(i) + " of the report text");
    area.SetDestAddress(NetAddress{1, 100, 5, 0});
    area.SetSubject("Daily report");
    rc = area.SaveMessage();
    return rc;
  }

  static std::string Want() {
    RawHeader h;
    h.from = "Vantrel";
    h.subject = "Daily report";
    h.origZone = 2;
    h.origNet = 250;
    h.origNode = 12;
    h.destZone = 1;
    h.destNet = 100;
    h.destNode = 5;
    std::string text;
    for (int i = 0; i < 300; ++i) text += "Line " + std::to_string(i) + " of the report text\r";
    return h.Bytes() + text + "\x01INTL 1:100/5 2:250/12\r" + std::string(1, '\0');
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(areaDir_)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir dir_;
  SwitchableFaults platform_;
  ScopedPlatform scoped_;
  std::string areaDir_;
};

TEST_F(FidoFaultTest, EachNamedFailureStoresNothing) {
  struct Case {
    std::string name;
    uint32_t kinds;
    uint16_t code;
    uint16_t want;
  };
  const Case cases[] = {
      {"temporary file not creatable", kOpCreate, kDosAccessDenied, kDosAccessDenied},
      {"window write-back fails", kOpWrite, kDosDiskFull, kDosDiskFull},
      {"rename refused", kOpRename, kDosAccessDenied, kDosAccessDenied},
  };
  for (const bool named : {false, true}) {
    platform_.namedOnly = named;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (named ? ", named temporary files" : ""));
      Reset();
      platform_.kinds = c.kinds;
      platform_.code = c.code;
      platform_.failAt = 1;
      platform_.Reset();
      EXPECT_EQ(Save(), c.want);
      EXPECT_TRUE(platform_.fired);
      EXPECT_EQ(Names(), std::vector<std::string>{"1.msg"});
      EXPECT_EQ(ReadFileBytes(areaDir_ + "/1.msg"), Old());
    }
  }
}

TEST_F(FidoFaultTest, AFailureAtAnyStepStoresTheWholeMessageOrNothing) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary files" : "files without a name");
    platform_.namedOnly = named;
    platform_.kinds = kOpAll;
    platform_.failAt = 0;
    platform_.action = FaultAction::kFail;
    Reset();
    platform_.Reset();
    ASSERT_EQ(Save(), 0);
    ASSERT_TRUE(ReadFileBytes(areaDir_ + "/2.msg") == Want());
    const int steps = platform_.count;
    ASSERT_GT(steps, 5);
    for (FaultAction action : {FaultAction::kFail, FaultAction::kPartial}) {
      for (int n = 1; n <= steps; ++n) {
        SCOPED_TRACE("step " + std::to_string(n) + (action == FaultAction::kFail ? " fails" : " partial"));
        Reset();
        platform_.action = action;
        platform_.failAt = n;
        platform_.code = kDosDiskFull;
        platform_.Reset();
        const uint16_t rc = Save();
        ASSERT_TRUE(platform_.fired);
        const std::string failed = platform_.log[static_cast<size_t>(n - 1)];
        SCOPED_TRACE(failed);
        EXPECT_EQ(ReadFileBytes(areaDir_ + "/1.msg"), Old());
        if (rc == 0) {
          // Only a step whose failure changes nothing may pass unnoticed.
          EXPECT_EQ(Names(), (std::vector<std::string>{"1.msg", "2.msg"}));
          EXPECT_TRUE(ReadFileBytes(areaDir_ + "/2.msg") == Want());
        } else {
          EXPECT_EQ(Names(), std::vector<std::string>{"1.msg"});
        }
      }
    }
  }
}

// A change to a stored message (a flag written into its file, or its file
// deleted) that meets a failing operation at any step leaves the file as
// it was or as changed, and one that leaves it as it was answers nonzero.
TEST_F(FidoFaultTest, AFailureAtAnyStepOfAFlagWriteOrADeleteIsAnswered) {
  struct Case {
    const char* name;
    bool remove;
    const char* reaches;  // the change's own operation, as the log names it
  };
  const Case cases[] = {
      {"received flag set", false, "reopen:"},
      {"message deleted", true, "delete:"},
  };
  std::string flagged = Old();
  flagged[186] = static_cast<char>(static_cast<uint8_t>(flagged[186]) | kFidoReceived);
  for (const Case& c : cases) {
    // Reads message 1 and changes it: the first nonzero answer on the way.
    auto change = [&]() -> uint16_t {
      FidoMessageBase area;
      area.SetAreaPath(areaDir_);
      if (uint16_t rc = area.OpenArea()) return rc;
      area.SetPosition(1);
      area.ReadHeader();
      uint16_t rc = area.Status();
      if (c.remove) {
        area.DeleteMessage();
      } else {
        area.SetReceivedFlag(true);
        area.RewriteHeader();
      }
      if (rc == 0) rc = area.LastStatus();
      const uint16_t closed = area.CloseArea();
      return rc != 0 ? rc : closed;
    };
    const std::vector<std::string> changed =
        c.remove ? std::vector<std::string>{} : std::vector<std::string>{"1.msg"};
    platform_.kinds = kOpAll;
    platform_.failAt = 0;
    platform_.action = FaultAction::kFail;
    Reset();
    platform_.Reset();
    ASSERT_EQ(change(), 0) << c.name;
    ASSERT_EQ(Names(), changed) << c.name;
    if (!c.remove) {
      ASSERT_EQ(ReadFileBytes(areaDir_ + "/1.msg"), flagged);
    }
    const std::vector<std::string> steps = platform_.log;
    ASSERT_TRUE(std::any_of(steps.begin(), steps.end(), [&](const std::string& s) {
      return s.rfind(c.reaches, 0) == 0;
    })) << c.name;
    for (FaultAction action : {FaultAction::kFail, FaultAction::kPartial}) {
      for (size_t n = 1; n <= steps.size(); ++n) {
        SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(n) + " " + steps[n - 1] +
                     (action == FaultAction::kFail ? " fails" : " partial"));
        Reset();
        platform_.action = action;
        platform_.failAt = static_cast<int>(n);
        platform_.code = kDosDiskFull;
        platform_.Reset();
        const uint16_t rc = change();
        ASSERT_TRUE(platform_.fired);
        const bool kept = Names() == std::vector<std::string>{"1.msg"} &&
                          ReadFileBytes(areaDir_ + "/1.msg") == Old();
        const bool done =
            Names() == changed && (c.remove || ReadFileBytes(areaDir_ + "/1.msg") == flagged);
        EXPECT_TRUE(kept || done);
        if (kept) {
          EXPECT_NE(rc, 0);
        }
        // The change's own operation failing never passes unnoticed.
        if (steps[n - 1].rfind(c.reaches, 0) == 0) {
          EXPECT_TRUE(kept);
          EXPECT_EQ(rc, kDosDiskFull);
        }
      }
    }
  }
}

TEST_F(FidoFaultTest, AFailedLastReadStepIsReported) {
  for (const uint32_t kind : {kOpOpen, kOpCreate, kOpLock, kOpSize, kOpRead, kOpWrite, kOpClose}) {
    SCOPED_TRACE(kind);
    Reset();
    WriteFileBytes(areaDir_ + "/lastread", std::string("\x05\0", 2));
    if (kind == kOpCreate) std::filesystem::remove(areaDir_ + "/lastread");
    FidoMessageBase area;
    area.SetAreaPath(areaDir_);
    platform_.kinds = kind;
    platform_.failAt = 1;
    platform_.action = FaultAction::kFail;
    platform_.code = kDosDiskFull;
    platform_.Reset();
    area.SetLastRead(2, 7);
    EXPECT_TRUE(platform_.fired);
    EXPECT_NE(area.LastStatus(), 0);
    platform_.failAt = 0;
  }
}

}  // namespace
}  // namespace vantrel::testing
