// The program holds its texts as code page 932 bytes. These are checked
// against hex written out by hand, independent of any converter, including
// texts whose second bytes are 0x5C and half-width katakana.
#include <gtest/gtest.h>

#include "patch_program/progress_window.h"
#include "tests/fake/fake_platform.h"

namespace {

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

TEST(PatchMessages, CatalogueTextsAreCp932Bytes) {
  struct Row {
    patch::Box box;
    const char* body_hex;     // empty: the body is the text given
    const char* caption_hex;
    const char* owner;
    const char* type;
  };
  const Row rows[] = {
      // ファイルがオープンできません
      {patch::Box::kOpenFailed, "",
       "83 74 83 40 83 43 83 8B 82 AA 83 49 81 5B 83 76 83 93 82 C5 82 AB 82 DC 82 B9 82 F1", "0", "48"},
      // 差分データが確認できません
      {patch::Box::kNoPayload, "", "8D B7 95 AA 83 66 81 5B 83 5E 82 AA 8A 6D 94 46 82 C5 82 AB 82 DC 82 B9 82 F1",
       "0", "48"},
      // この差分データは使用できません / Error
      {patch::Box::kVersionRefused,
       "82 B1 82 CC 8D B7 95 AA 83 66 81 5B 83 5E 82 CD 8E 67 97 70 82 C5 82 AB 82 DC 82 B9 82 F1", "45 72 72 6F 72",
       "0", "48"},
      // 差分情報に問題があります / 異常終了
      {patch::Box::kPayloadDamaged, "8D B7 95 AA 8F EE 95 F1 82 C9 96 E2 91 E8 82 AA 82 A0 82 E8 82 DC 82 B7",
       "88 D9 8F ED 8F 49 97 B9", "1", "48"},
      // ファイル時刻変更不能 (能 is 94 5C)
      {patch::Box::kTimeStampFailed, "", "83 74 83 40 83 43 83 8B 8E 9E 8D 8F 95 CF 8D 58 95 73 94 5C", "1", "0"},
      // 正常終了 / ファイルアップデート
      {patch::Box::kFinished, "90 B3 8F ED 8F 49 97 B9", "83 74 83 40 83 43 83 8B 83 41 83 62 83 76 83 66 81 5B 83 67",
       "1", "0"},
      // ドキュメントを表示します (表 is 95 5C) / 正常終了
      {patch::Box::kShowingDocument, "83 68 83 4C 83 85 83 81 83 93 83 67 82 F0 95 5C 8E A6 82 B5 82 DC 82 B7",
       "90 B3 8F ED 8F 49 97 B9", "0", "0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.box));
    fake::Recorder recorder;
    fake::FakePatchUi ui(recorder);
    patch::ShowBox(ui, platform::WindowHandle{1}, row.box, "C:\\x");
    auto boxes = recorder.Only({"MessageBox"});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].args[0], row.owner);
    EXPECT_EQ(Hex(boxes[0].args[1]), *row.body_hex ? row.body_hex : Hex("C:\\x"));
    EXPECT_EQ(Hex(boxes[0].args[2]), row.caption_hex);
    EXPECT_EQ(boxes[0].args[3], row.type);
  }
}

TEST(PatchMessages, WindowLinesAreFormattedAsTheProgramShowsThem) {
  fake::Recorder recorder;
  fake::FakePatchUi ui(recorder);
  patch::ProgressWindow window(ui);
  window.Open();
  window.ShowSize(2768896);
  window.ShowSize(4294967295u);
  window.ShowSkipping();
  window.ShowPercent(37);
  window.ShowTimeStampFailure(5);
  auto texts = recorder.Only({"SetItemText", "MessageBox"});
  ASSERT_EQ(texts.size(), 5u);
  // ファイルサイズ : 2768896 ﾊﾞｲﾄ  (ﾊﾞｲﾄ is four single bytes)
  EXPECT_EQ(Hex(texts[0].args[2]),
            "83 74 83 40 83 43 83 8B 83 54 83 43 83 59 20 3A 20 32 37 36 38 38 39 36 20 CA DE B2 C4");
  EXPECT_EQ(texts[0].args[1], "902");
  EXPECT_EQ(texts[1].args[2].substr(17, 10), "4294967295");
  // CRC相違(読み飛ばし中)
  EXPECT_EQ(Hex(texts[2].args[2]), "43 52 43 91 8A 88 E1 28 93 C7 82 DD 94 F2 82 CE 82 B5 92 86 29");
  EXPECT_EQ(texts[3].args, std::vector<std::string>({"1", "901", "37%"}));
  EXPECT_EQ(texts[4].args[1], "[5]");
}

}  // namespace
