// The smoke box's texts. The file that includes this is compiled with CP932
// literals; the Wine smoke test compares the texts shown with these words.
// "表" and "ソ" end in the byte 0x5C, which a careless conversion mangles.
#pragma once

inline constexpr char kSmokeBoxCaption[] = "キリナム 動作確認";
inline constexpr char kSmokeBoxText[] = "表示テストです。ソフトウェアは正常に動作しています。";
