// A Squish pack byte by byte: the data file holds the base header and the
// message frames back to back in index order, each cut to its message and
// linked to its neighbours, with no free frames; the index the same ids and
// hashes naming them; the last-read file untouched.
#include "squish/squish_pack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "squish_test_area.h"

namespace vantrel::testing {
namespace {

TEST(SquishPack, FilesAreTheMessageFramesBackToBack) {
  SquishTestArea area;
  area.Create();
  {
    auto sq = area.Open();
    for (int i = 0; i < 7; ++i) {
      TestMessage m;
      m.subject = "Report " + std::to_string(i);
      m.text = std::string(static_cast<size_t>(40 + i * 90), static_cast<char>('a' + i)) + "\r";
      ASSERT_EQ(SquishTestArea::Save(*sq, m), 0);
    }
    // Message 6 (the long one) deleted, then a short one saved into its
    // larger free frame; then 2 and 4 deleted and left as free frames.
    for (int32_t n : {6}) {
      sq->SetPosition(n);
      sq->ReadHeader();
      sq->DeleteMessage();
    }
    TestMessage small;
    small.subject = "Small";
    small.text = "short\r";
    ASSERT_EQ(SquishTestArea::Save(*sq, small), 0);
    for (int32_t n : {4, 2}) {
      sq->SetPosition(n);
      sq->ReadHeader();
      sq->DeleteMessage();
    }
    sq->SetLastRead(5, 3);
    ASSERT_EQ(sq->CloseArea(), 0);
  }
  const SquishBaseHeader base = area.BaseHeader();
  const std::vector<SquishIndexEntry> index = area.Index();
  ASSERT_EQ(index.size(), 5u);
  ASSERT_NE(base.firstFreeFrame, 0u);
  const std::string sqd = area.Read(".sqd");
  std::vector<std::string> bodies;
  std::vector<SquishFrameHeader> frames;
  bool reusedLarger = false;
  for (const SquishIndexEntry& e : index) {
    const SquishFrameHeader f = area.FrameAt(e.frameOffset);
    reusedLarger = reusedLarger || f.frameLength > f.messageLength;
    frames.push_back(f);
    bodies.push_back(sqd.substr(e.frameOffset + 28, f.messageLength));
  }
  ASSERT_TRUE(reusedLarger) << "the fixture holds a frame longer than its message";
  const std::string sql = area.Read(".sql");
  std::vector<std::string> listing;
  {
    auto sq = area.Open();
    listing = SquishTestArea::Listing(*sq);
    sq->CloseArea();
  }

  const PackResult result = PackSquishArea(area.base(), false, {});
  ASSERT_EQ(result.status, 0) << result.what;
  EXPECT_EQ(result.messages, 5u);
  EXPECT_EQ(result.deletedRemoved, 2u);

  // The expected files, built from the records as they were.
  std::vector<uint32_t> offsets;
  uint32_t at = 256;
  for (const std::string& body : bodies) {
    offsets.push_back(at);
    at += 28 + static_cast<uint32_t>(body.size());
  }
  SquishBaseHeader wantBase = base;
  wantBase.firstFrame = offsets.front();
  wantBase.lastFrame = offsets.back();
  wantBase.firstFreeFrame = 0;
  wantBase.lastFreeFrame = 0;
  wantBase.endOfFile = at;
  EXPECT_EQ(area.BaseHeader(), wantBase);
  std::string want = sqd.substr(0, 256);
  Encode(wantBase, std::span<uint8_t, 256>(reinterpret_cast<uint8_t*>(want.data()), 256));
  Bytes idx;
  for (size_t i = 0; i < bodies.size(); ++i) {
    Bytes frame;
    frame.U32(kSquishFrameId)
        .U32(i + 1 < bodies.size() ? offsets[i + 1] : 0)
        .U32(i > 0 ? offsets[i - 1] : 0)
        .U32(static_cast<uint32_t>(bodies[i].size()))
        .U32(static_cast<uint32_t>(bodies[i].size()))
        .U32(frames[i].controlLength)
        .U16(0)
        .U16(0);
    want += frame.str() + bodies[i];
    idx.U32(offsets[i]).U32(index[i].uniqueId).U32(index[i].nameHash);
  }
  EXPECT_EQ(area.Read(".sqd"), want);
  EXPECT_EQ(area.Read(".sqi"), idx.str());
  EXPECT_EQ(area.Read(".sql"), sql);
  EXPECT_EQ(result.bytesAfter, want.size() + idx.str().size());

  auto sq = area.Open();
  EXPECT_EQ(SquishTestArea::Listing(*sq), listing);
  EXPECT_EQ(sq->GetLastRead(5), 3);
  // The next save gets the next unique id, after the packed frames.
  ASSERT_EQ(SquishTestArea::Save(*sq, TestMessage{}), 0);
  sq->CloseArea();
  EXPECT_EQ(area.Index().back().uniqueId, base.nextUniqueId);
  EXPECT_EQ(area.Index().back().frameOffset, at);
}

TEST(SquishPack, IndexNamingNoFrameStopsThePackBeforeAnyChange) {
  SquishTestArea area;
  area.Create();
  {
    auto sq = area.Open();
    area.SaveMany(*sq, 4);
    sq->SetPosition(1);
    sq->ReadHeader();
    sq->DeleteMessage();
    sq->CloseArea();
  }
  // The second index entry points into the middle of a frame.
  std::string sqi = area.Read(".sqi");
  sqi[12] = static_cast<char>(sqi[12] + 4);
  area.Write(".sqi", sqi);
  const std::string sqd = area.Read(".sqd");
  const PackResult result = PackSquishArea(area.base(), false, {});
  EXPECT_EQ(result.status, kSquishDamaged);
  EXPECT_EQ(result.what, "message 2: the index names no message frame");
  EXPECT_EQ(area.Read(".sqd"), sqd);
  EXPECT_EQ(area.Read(".sqi"), sqi);
}

TEST(SquishPack, StoredLimitsAreTheBaseHeaders) {
  SquishTestArea area;
  area.Create(250, 30);
  StoredLimits limits;
  ASSERT_EQ(SquishStoredLimits(area.base(), &limits), 0);
  EXPECT_EQ(limits.maxMessages, 250u);
  EXPECT_EQ(limits.keepDays, 30u);
  EXPECT_EQ(limits.skipCount, 0u);
}

}  // namespace
}  // namespace vantrel::testing
