#include "front_end/ConstValue.h"

namespace front_end {

const char kApplicationTitle[] = "キリナム 集計書・要約書アップデート";
const char kUpdateCaption[] = "キリナム 集計書・要約書 三訂版Ver3.0Aアップデート";
const char kFontFace[] = "ＭＳ Ｐゴシック";

const char kFolderLabelText[] = "キリナム 集計書・要約書 三訂版Ver1.0, 2.0, 3.0の入っているフォルダ(&S)";
const char kIntroLine1Text[] = "キリナム 集計書・要約書 三訂版Ver3.0Aのアップデートを行います。システムのインストールされている";
const char kIntroLine2Text[] = "フォルダを指定して [次へ] を押してください。";
const char kTargetVersionsText[] = "アップデート対象バージョン　：　Ver1.0, 2.0, 3.0";
const char kChangeButtonText[] = "変更(&C)";
const char kNextButtonText[] = "次へ→(&N)";
const char kCancelButtonText[] = "キャンセル";
const char kSelectFolderCaption[] = "ディレクトリの選択";
const char kDesignText[] = "";

const char kCompletedHeadingText[] = "が完了しました。";
const char kCompletedText[] = "キリナム 集計書・要約書 三訂版Ver3.0Aアップデート は完了しました。";
const char kVersionLine1Text[] = "アップデート後はVer3.0Aとなります。キリナム 集計書・要約書 三訂版の";
const char kVersionLine2Text[] = "[ヘルプ(H)]-[バージョン情報(A)]でご確認ください。";
const char kFinishHintText[] = "完了ボタンを押すと終了します。";
const char kFinishButtonText[] = "完了";

const char kUninstallKeyPath[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{3D7B91E4-52AC-4F08-B6E3-19F4A0C2D857}";
const char kDisplayIconValueName[] = "DisplayIcon";
const char kRegistryReadFailedFormat[] = "'%s' の取得に失敗しました";
const char kRegistryBadTypeFormat[] = "'%s' のデータ型が不正です";
const char kDriveSuffix[] = ":\\";
const char kLastResortDriveRoot[] = "C:\\";
const char kDefaultSubfolder[] = "ZUZAROD\\TEGA18\\";

const char kProductExecutableName[] = "TEGA18.EXE";
const char kPatchProgramFileName[] = "TEGA1830Patch.EXE";
const char kSuccessMarkerName[] = "TEGA18.OLD";
const char kRunningProductMutexName[] = "KIRI_TEGA18_WIN";
const char kPatchModuleName[] = "patch";
const char kPatchModuleExtension[] = ".dll";
const char kPatchModuleMissingFormat[] = "差分データ %s が存在しません。アップデートプログラムと同じフォルダに置いてください。";
const char kPatchResourceType[] = "PATCHDAT";
const char kPatchResourceName[] = "PATCH";
const char kFolderMissingFormat[] = "フォルダ %s が存在しません。フォルダを指定しなおしてください。";
const char kProductMissingText[] = "集計書・要約書 三訂版のシステムが存在しません。フォルダを指定しなおしてください。";
const char kProductRunningText[] = "アプリケーションが起動されています。\r終了してからインストールしてください。";
const char kUpdateFailedText[] = "アップデートに失敗しました。すでにインストールされているシステムのバージョンをご確認ください。";
const char kExecErrorFormat[] = "Exec Error%s";
const char kResourceNotFoundFormat[] = "Resource %s of type %s not found (error %s)";
const char kCannotLoadModuleFormat[] = "Cannot load module \"%s\" (error %s)";
const char kCannotCreateFileFormat[] = "Cannot create file \"%s\" (error %s)";
const char kCannotWriteFileFormat[] = "Cannot write file \"%s\" (error %s)";
const char kCannotOpenFileFormat[] = "Cannot open file \"%s\" (error %s)";
const char kNotAsWrittenFormat[] = "The file \"%s\" does not hold the patch program that was written";

const char kLinkInFolderFormat[] =
    "%s はほかの場所へのリンクです。アップデートを中止しました。リンクを取り除いてから、もう一度実行してください。";

const char kUsageText[] =
    "Update.exe [/SILENT | /VERYSILENT] [/DIR=\"フォルダ\"] [/LOG=\"ファイル\"]\r\n"
    "\r\n"
    "/SILENT\t\tウィンドウを開かずに更新します(進行状況のみ表示)。\r\n"
    "/VERYSILENT\t何も表示せずに更新します。\r\n"
    "/DIR=\"フォルダ\"\tインストールフォルダ(省略時は登録されているフォルダ)。\r\n"
    "/LOG=\"ファイル\"\t記録を追記するファイル(UTF-8)。\r\n"
    "/?\t\tこの説明を表示します。\r\n"
    "\r\n"
    "/DIR と /LOG は /SILENT か /VERYSILENT と共に指定します。\r\n"
    "終了コード: 0 更新済み、1 更新されず、2 更新を実行せず、3 確認で中止、4 エラーで中止";

const char kOutOfMemoryText[] = "Not enough memory for the update run";
const char kUnexpectedErrorFormat[] = "The update was stopped by an error: %s";
const char kUnknownErrorText[] = "The update was stopped by an unknown error";

}  // namespace front_end
