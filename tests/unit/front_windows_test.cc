// The front end's windows over the recording fake: start-up, the texts that
// FormCreate sets, its failure path, the folder chooser, the buttons that
// close, and the exception display's full-stop rule.
#include <gtest/gtest.h>

#include "front_end/DirSel.h"
#include "front_end/EndDialog.h"
#include "front_end/Update.h"
#include "front_end/forms/ExceptionDisplay.h"
#include "tests/fake/fake_front_platform.h"
#include "tests/support/sjis.h"

namespace {

using testing_support::Sjis;
using Calls = std::vector<std::vector<std::string>>;

// The tests hand over the install folder through the DisplayIcon value of this key: from
// "C:\ZUZAROD\TEGA18\TEGA18.EXE,0" DirEdit comes to read "C:\ZUZAROD\TEGA18\", so the file name
// and the icon index go and the trailing backslash stays.
const std::string kKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{3D7B91E4-52AC-4F08-B6E3-19F4A0C2D857}";
const std::string kTitle = Sjis("キリナム 集計書・要約書アップデート");
const std::string kCaption = Sjis("キリナム 集計書・要約書 三訂版Ver3.0Aアップデート");

// What the user sees, in order: name and arguments of each window call.
Calls Shown(const fake::Recorder& recorder) {
  Calls shown;
  // Calls with other names are dropped, so a new kind of window call goes unnoticed by the tests
  // that compare this result until its name is added here.
  for (const auto& call : recorder.Only({"SetTitle", "CreateForm", "SetCaption", "SetText", "Run", "ShowModal",
                                         "Close", "MessageBox"})) {
    std::vector<std::string> line{call.name};
    // The name comes first and the arguments follow in the same row, so a test can compare a call
    // with a plain brace list or look it up by its first element.
    line.insert(line.end(), call.args.begin(), call.args.end());
    shown.push_back(line);
  }
  return shown;
}

TEST(FrontEndStartUp, TitleFormsAndTheirTextsInOrder) {
  fake::FakeFrontPlatform p;
  p.files.AddFolder("C:\\");
  p.registry.SetString(kKey, "DisplayIcon", "C:\\ZUZAROD\\TEGA18\\TEGA18.EXE,0");

  EXPECT_EQ(front_end::RunUpdate(p.ui, p.View()), 2) << "closed without an update run";

  // The whole sequence is compared, so an extra or moved text fails as surely as a wrong one.
  // Form1 has all its texts before EndForm is created, and the loop starts only after both.
  const Calls expected = {
      {"SetTitle", kTitle},
      {"CreateForm", "Form1"},
      {"SetCaption", "Form1", kCaption},
      {"SetText", "Form1", "Label4", kCaption},
      {"SetText", "Form1", "Label1", Sjis("キリナム 集計書・要約書 三訂版Ver1.0, 2.0, 3.0の入っているフォルダ(&S)")},
      {"SetText", "Form1", "Label2",
       Sjis("キリナム 集計書・要約書 三訂版Ver3.0Aのアップデートを行います。システムのインストールされている")},
      {"SetText", "Form1", "Label5", Sjis("アップデート対象バージョン\u3000：\u3000Ver1.0, 2.0, 3.0")},
      {"SetText", "Form1", "DirEdit", "C:\\ZUZAROD\\TEGA18\\"},
      {"CreateForm", "EndForm"},
      {"SetCaption", "EndForm", kCaption},
      {"SetText", "EndForm", "Label1", kCaption},
      {"SetText", "EndForm", "Label2", Sjis("キリナム 集計書・要約書 三訂版Ver3.0Aアップデート は完了しました。")},
      {"SetText", "EndForm", "Label3", Sjis("アップデート後はVer3.0Aとなります。キリナム 集計書・要約書 三訂版の")},
      {"Run"},
  };
  EXPECT_EQ(Shown(p.recorder), expected);
}

// Both forms are built directly, without RunUpdate. The controls listed here get no SetText in the
// start-up sequence above, so what is read back is the text of the design itself.
TEST(FrontEndStartUp, DesignTextsThatStay) {
  fake::FakeFrontPlatform p;
  front_end::TForm1 form1(p.ui, p.View());
  front_end::TEndForm end_form(p.ui);
  struct Row {
    const char* form;
    const char* control;
    const char* text;
  };
  const Row rows[] = {
      {"Form1", "Label3", "フォルダを指定して [次へ] を押してください。"},
      {"Form1", "DirSelectButton", "変更(&C)"},
      {"Form1", "NextButton", "次へ→(&N)"},
      {"Form1", "CancelButton", "キャンセル"},
      {"EndForm", "Label4", "が完了しました。"},
      {"EndForm", "Label5", "[ヘルプ(H)]-[バージョン情報(A)]でご確認ください。"},
      {"EndForm", "Label6", "完了ボタンを押すと終了します。"},
      {"EndForm", "NextButton", "完了"},
      {"EndForm", "CancelButton", "キャンセル"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.control);
    // The form's name is needed besides the control's, because both forms have a NextButton and a
    // CancelButton with texts of their own.
    EXPECT_EQ(p.ui.Text(row.form, row.control), Sjis(row.text));
  }
}

// A face name in the wrong encoding would make the system fall back on
// another font without a word.
TEST(FrontEndStartUp, FormsUseTheShiftJisFontFace) {
  for (const front_end::forms::FormDesign* design : {&front_end::kForm1Design, &front_end::kEndFormDesign}) {
    SCOPED_TRACE(design->name);
    EXPECT_EQ(std::string(design->font_face), Sjis("ＭＳ Ｐゴシック"));
    // The sign matters in a Windows font height: a negative value asks for a character height, a
    // positive one for a cell height, so -12 and 12 give different sizes.
    EXPECT_EQ(design->font_height, -12);
    EXPECT_EQ(design->heading_font_height, -21);
  }
}

TEST(FrontEndStartUp, RegistryErrorShowsOneBoxAndTheWindowStillOpens) {
  fake::FakeFrontPlatform p;
  p.files.AddFolder("C:\\");
  // A number where a string is expected makes the read fail by its type. The length 4 is given
  // because the data holds zero bytes; without it the string would end after the first byte.
  p.registry.SetValue(kKey, "DisplayIcon", platform::kRegDword, std::string("\x01\0\0\0", 4));

  front_end::RunUpdate(p.ui, p.View());

  auto boxes = p.recorder.Only({"MessageBox"});
  ASSERT_EQ(boxes.size(), 1u);
  // The message ends in a two-byte character, so the exception display adds an ASCII full stop, as
  // the full-stop test below spells out.
  EXPECT_EQ(boxes[0].args, (std::vector<std::string>{Sjis("'DisplayIcon' のデータ型が不正です") + ".", kTitle, "16"}));
  EXPECT_EQ(p.ui.Text("Form1", "DirEdit"), "") << "DirEdit keeps its design-time text";
  EXPECT_EQ(p.ui.Caption("Form1"), kCaption);
  EXPECT_EQ(p.ui.Text("Form1", "Label5"), Sjis("アップデート対象バージョン\u3000：\u3000Ver1.0, 2.0, 3.0"));
  EXPECT_EQ(p.recorder.Count("Run"), 1u) << "creation completes and the loop runs";
  auto order = Shown(p.recorder);
  // Both searches run over the same vector, so their positions can be compared. A box that was
  // never shown would give end(), which is not less than any position, and the comparison would
  // fail.
  auto box = std::find_if(order.begin(), order.end(), [](auto& c) { return c[0] == "MessageBox"; });
  auto end_form = std::find_if(order.begin(), order.end(), [](auto& c) { return c == Calls::value_type{"CreateForm", "EndForm"}; });
  EXPECT_LT(box, end_form) << "the box is shown while Form1 is created";
}

// Each row runs one click: DirEdit's text is offered to the browser if it names an existing
// folder, else nothing is, and a confirmed folder is written back with exactly one trailing
// backslash. So "C:\ZUZAROD\TEGA18\" is offered without its last backslash, the answer "D:\" stays
// as it is, and "D:\Data" becomes "D:\Data\".
TEST(DirSelectButtonClick, OffersTheFolderAndTakesTheChoice) {
  struct Row {
    const char* name;
    std::string dir_edit;
    std::vector<std::string> folders;  // existing folders
    std::optional<std::string> answer;  // what the user confirms; nullopt: cancel
    std::string offered;
    std::string result;
    bool browser_missing = false;
  };
  // 0x5C is also the code of the backslash. Code that looked at the last byte alone would take
  // this name as already ending in a backslash and add none, or cut the character in half when
  // offering it.
  const std::string hyo = Sjis("D:\\表");  // ends in 0x95 0x5C
  const std::string so = Sjis("C:\\ソ");   // ends in 0x83 0x5C
  const std::vector<Row> rows = {
      {"folder offered without its trailing backslash", "C:\\ZUZAROD\\TEGA18\\", {"C:\\ZUZAROD\\TEGA18"}, "D:\\",
       "C:\\ZUZAROD\\TEGA18", "D:\\"},
      // GetFileAttributesA("C:") names drive C's current folder, a folder.
      {"drive root offered as the bare drive", "C:\\", {"C:\\", "C:"}, "D:\\Data", "C:", "D:\\Data\\"},
      {"folder that does not exist: nothing selected", "X:\\NOWHERE\\", {"C:\\"}, "C:\\WORK", "", "C:\\WORK\\"},
      {"empty text", "", {"C:\\"}, "C:\\WORK\\", "", "C:\\WORK\\"},
      {"second byte 0x5C of the chosen folder gets a backslash", "", {}, hyo, "", hyo + "\\"},
      {"second byte 0x5C of the offered folder stays", so, {so}, std::nullopt, so, so},
      {"cancel keeps hand-typed text", "C:\\Hand typed", {"C:\\Hand typed"}, std::nullopt, "C:\\Hand typed",
       "C:\\Hand typed"},
      {"cancel keeps a text naming no folder", "nowhere", {}, std::nullopt, "", "nowhere"},
      {"browser not available", "C:\\A\\", {"C:\\A"}, "D:\\", "C:\\A", "C:\\A\\", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fake::FakeFrontPlatform p;
    for (const auto& folder : row.folders) p.files.AddFolder(folder);
    front_end::TForm1 form1(p.ui, p.View());
    form1.DirEdit.SetText(row.dir_edit);
    p.shell.answer = row.answer;
    if (row.browser_missing) p.recorder.FailAll("BrowseForFolder");
    // The set-up has itself called SetText, so the record is emptied here for the count below to
    // cover the click alone. The failure set for the browser has to outlive this call, or the last
    // row would take its answer.
    p.recorder.Clear();

    p.ui.Click("Form1", "DirSelectButton");

    auto browse = p.recorder.Only({"BrowseForFolder"});
    ASSERT_EQ(browse.size(), 1u);
    EXPECT_EQ(browse[0].args, (std::vector<std::string>{Sjis("ディレクトリの選択"), row.offered}));
    EXPECT_EQ(form1.DirEdit.GetText(), row.result);
    // Cancelling must not even write the same text again, so the count is 0 for a cancel and for a
    // missing browser, not just the text unchanged.
    EXPECT_EQ(p.recorder.Count("SetText"), row.answer && !row.browser_missing ? 1u : 0u);
    EXPECT_EQ(p.recorder.Count("MessageBox"), 0u);
  }
}

TEST(FrontEndButtons, CloseTheirWindow) {
  fake::FakeFrontPlatform p;
  front_end::TForm1 form1(p.ui, p.View());
  front_end::TEndForm end_form(p.ui);
  // Drops the calls made while the forms were created, so that the two closes are the whole
  // expected list.
  p.recorder.Clear();

  p.ui.Click("EndForm", "NextButton");
  p.ui.Click("Form1", "CancelButton");

  EXPECT_EQ(Shown(p.recorder), (Calls{{"Close", "EndForm"}, {"Close", "Form1"}}));
  EXPECT_TRUE(p.ui.Terminated());
}

TEST(ExceptionDisplay, AddsAFullStopByTheLastCharacter) {
  struct Row {
    const char* name;
    std::string message;
    std::string shown;
  };
  // A full stop is added when the last character orders above '.', not whenever one is missing.
  // Hyphen (0x2D) and slash (0x2F) lie on either side of '.' (0x2E) and pin the boundary. The last
  // row guards against signed bytes: 0xB1 read as a negative char would order below '.' and get no
  // full stop.
  const std::vector<Row> rows = {
      {"empty", "", ""},
      {"letter", "Exec Error2", "Exec Error2."},
      {"full stop", "done.", "done."},
      {"double quote orders below", "Exec Error2\r\ncmd.exe /c echo Y> \"D:\\yes.txt\"",
       "Exec Error2\r\ncmd.exe /c echo Y> \"D:\\yes.txt\""},
      {"hyphen orders below", "a-", "a-"},
      {"blank orders below", "a ", "a "},
      {"slash orders above", "a/", "a/."},
      {"backslash orders above", "C:\\", "C:\\."},
      {"two-byte character", Sjis("'DisplayIcon' の取得に失敗しました"), Sjis("'DisplayIcon' の取得に失敗しました") + "."},
      {"two-byte full stop", Sjis("完了。"), Sjis("完了。") + "."},
      {"two-byte character with second byte 0x5C", Sjis("ソ"), Sjis("ソ.")},
      {"single-byte katakana", "\xB1", "\xB1."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(front_end::forms::WithFullStop(row.message), row.shown);
  }
}

}  // namespace
