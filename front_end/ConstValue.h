// Every fixed text, name and value of the update front end. The product's
// texts and names come from its profile (products/<name>/product.conf) as
// byte strings in its code page; the comments quote the default product's.
// A text with "%s" in it is filled in with FillIn (MessageText.h).
#pragma once

#include <cstdint>

namespace front_end {

// Application and windows.
extern const char kApplicationTitle[];     // "キリナム 集計書・要約書アップデート"
extern const char kUpdateCaption[];        // window captions and the headings
extern const char kFontFace[];             // "ＭＳ Ｐゴシック"
// The fonts' character set, the one of the product's code page.
inline constexpr unsigned char kFontCharacterSet = UPDATER_FONT_CHARACTER_SET;
inline constexpr int kFontHeight = -12;
inline constexpr int kHeadingFontHeight = -21;
inline constexpr int kFormClientWidth = 602;
inline constexpr int kFormClientHeight = 306;

// Form1.
extern const char kFolderLabelText[];       // Label1, with the mnemonic S
extern const char kIntroLine1Text[];        // Label2
extern const char kIntroLine2Text[];        // Label3 (design text)
extern const char kTargetVersionsText[];    // Label5
extern const char kChangeButtonText[];      // DirSelectButton, mnemonic C
extern const char kNextButtonText[];        // NextButton, mnemonic N
extern const char kCancelButtonText[];      // CancelButton; also EndForm's disabled one
extern const char kSelectFolderCaption[];   // the folder browser's text
extern const char kDesignText[];            // the neutral design-time text of replaced texts

// EndForm.
extern const char kCompletedHeadingText[];  // Label4
extern const char kCompletedText[];         // Label2
extern const char kVersionLine1Text[];      // Label3
extern const char kVersionLine2Text[];      // Label5
extern const char kFinishHintText[];        // Label6
extern const char kFinishButtonText[];      // NextButton

// Install folder detection.
extern const char kUninstallKeyPath[];
extern const char kDisplayIconValueName[];
extern const char kRegistryReadFailedFormat[];  // "'%s' の取得に失敗しました"
extern const char kRegistryBadTypeFormat[];     // "'%s' のデータ型が不正です"
extern const char kDriveSuffix[];               // ":\"
extern const char kLastResortDriveRoot[];       // "C:\"
extern const char kDefaultSubfolder[];          // "ZUZAROD\TEGA18\"
inline constexpr std::uint32_t kWindowsFolderBufferSize = 256;

// Update run.
extern const char kProductExecutableName[];   // "TEGA18.EXE"
extern const char kPatchProgramFileName[];    // "TEGA1830Patch.EXE"
extern const char kSuccessMarkerName[];       // "TEGA18.OLD", from the main executable's name
// The mutexes the running product holds, any of which tells it runs (none,
// one or several), ended by a null pointer: {"KIRI_TEGA18_WIN", nullptr}.
extern const char* const kRunningProductMutexNames[];
extern const char kPatchModuleName[];         // "patch"
extern const char kPatchModuleExtension[];    // ".dll", the default extension of a module
// A front end built without its patch program, and no patch module beside it.
extern const char kPatchModuleMissingFormat[];  // "差分データ %s が存在しません。..." (the module's path)
extern const char kPatchResourceType[];       // "PATCHDAT"
extern const char kPatchResourceName[];       // "PATCH"
extern const char kFolderMissingFormat[];     // "フォルダ %s が存在しません。..." (the install folder)
extern const char kProductMissingText[];
extern const char kProductRunningText[];      // holds one CR, no LF
extern const char kUpdateFailedText[];
extern const char kExecErrorFormat[];         // "Exec Error%s" (the error code)
// The errors of the platform's resource and file operations.
extern const char kResourceNotFoundFormat[];  // (the resource's name, its type, the error code)
extern const char kCannotLoadModuleFormat[];  // (the module's path, the error code)
extern const char kCannotCreateFileFormat[];  // (the path, the error code)
extern const char kCannotWriteFileFormat[];   // (the path, the error code)
extern const char kCannotOpenFileFormat[];    // (the path, the error code)
extern const char kNotAsWrittenFormat[];      // (the path of the patch program file)
inline constexpr std::uint32_t kPauseAfterPatchMilliseconds = 500;
inline constexpr std::uint32_t kPatchWaitMilliseconds = 100;

// Folder access preparation.
// A link in the install folder tree (the link's path), found before access is granted.
extern const char kLinkInFolderFormat[];      // "%s はほかの場所へのリンクです。..."
inline constexpr std::uint32_t kModulePathCapacity = 260;

// The command line's usage box (/?, or arguments the program refuses).
extern const char kUsageText[];

// Errors that stop an update run from outside the front end's own checks.
extern const char kOutOfMemoryText[];        // an allocation failed
extern const char kUnexpectedErrorFormat[];  // (the error's own text)
extern const char kUnknownErrorText[];       // an error that has no text

}  // namespace front_end
