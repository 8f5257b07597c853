/*
 * Defines the texts and names that the front end's other code uses through the extern declarations
 * in the header. Product-dependent ones are macros from the profile, fixed when the program is
 * built; the rest are literals here. Including the header matters for linkage: a const object at
 * namespace scope is private to its file unless an extern declaration comes first. The texts with
 * placeholders depend on their callers, which pass the values in a set order.
 */
#include "front_end/ConstValue.h"

// The product's texts and names, from its profile (cmake/product_profile.cmake).
#include "product_texts.h"

namespace front_end {

const char kApplicationTitle[] = PRODUCT_APPLICATION_TITLE;
const char kUpdateCaption[] = PRODUCT_UPDATE_CAPTION;
const char kFontFace[] = PRODUCT_FONT_FACE;

const char kFolderLabelText[] = PRODUCT_FOLDER_LABEL;
const char kIntroLine1Text[] = PRODUCT_INTRO_LINE_1;
const char kIntroLine2Text[] = PRODUCT_INTRO_LINE_2;
const char kTargetVersionsText[] = PRODUCT_TARGET_VERSIONS;
const char kChangeButtonText[] = PRODUCT_CHANGE_BUTTON;
const char kNextButtonText[] = PRODUCT_NEXT_BUTTON;
const char kCancelButtonText[] = PRODUCT_CANCEL_BUTTON;
const char kSelectFolderCaption[] = PRODUCT_SELECT_FOLDER_CAPTION;
const char kDesignText[] = "";

const char kCompletedHeadingText[] = PRODUCT_COMPLETED_HEADING;
const char kCompletedText[] = PRODUCT_COMPLETED;
const char kVersionLine1Text[] = PRODUCT_VERSION_LINE_1;
const char kVersionLine2Text[] = PRODUCT_VERSION_LINE_2;
const char kFinishHintText[] = PRODUCT_FINISH_HINT;
const char kFinishButtonText[] = PRODUCT_FINISH_BUTTON;

// The literals are joined by the compiler, so the profile's key must itself be a string literal.
const char kUninstallKeyPath[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" PRODUCT_UNINSTALL_KEY;
const char kDisplayIconValueName[] = PRODUCT_UNINSTALL_VALUE;
const char kRegistryReadFailedFormat[] = PRODUCT_REGISTRY_READ_FAILED;
const char kRegistryBadTypeFormat[] = PRODUCT_REGISTRY_BAD_TYPE;
const char kDriveSuffix[] = ":\\";
const char kLastResortDriveRoot[] = "C:\\";
const char kDefaultSubfolder[] = PRODUCT_DEFAULT_SUBFOLDER;

// This name and the next two are appended directly to the install folder, which already ends in a
// backslash, so they must not begin with one.
const char kProductExecutableName[] = PRODUCT_MAIN_EXECUTABLE;
const char kPatchProgramFileName[] = PRODUCT_PATCH_PROGRAM_FILE;
const char kSuccessMarkerName[] = PRODUCT_SUCCESS_MARKER;
// No comma stands before nullptr, so a list from the profile must end each name with its own; an
// empty list leaves just the null pointer, at which ProductRunning stops.
const char* const kRunningProductMutexNames[] = {PRODUCT_RUNNING_MUTEXES nullptr};
const char kPatchModuleName[] = "patch";
// The dot belongs here, as PatchModulePath joins folder, name and extension with nothing between.
const char kPatchModuleExtension[] = ".dll";
const char kPatchModuleMissingFormat[] = PRODUCT_PATCH_MODULE_MISSING;
// LockPatchImage looks for this type and name first in the program itself, then in the patch
// module, so both must carry the image under the same pair.
const char kPatchResourceType[] = "PATCHDAT";
const char kPatchResourceName[] = "PATCH";
const char kFolderMissingFormat[] = PRODUCT_FOLDER_MISSING;
const char kProductMissingText[] = PRODUCT_PRODUCT_MISSING;
const char kProductRunningText[] = PRODUCT_PRODUCT_RUNNING;
const char kUpdateFailedText[] = PRODUCT_UPDATE_FAILED;
const char kExecErrorFormat[] = "Exec Error%s";
// Filled with name, type and error code in that order; swapping placeholders here means changing
// LockPatchImage too.
const char kResourceNotFoundFormat[] = "Resource %s of type %s not found (error %s)";
// Used when the patch module's file is there but does not load; an absent file gets
// kPatchModuleMissingFormat.
const char kCannotLoadModuleFormat[] = "Cannot load module \"%s\" (error %s)";
const char kCannotCreateFileFormat[] = "Cannot create file \"%s\" (error %s)";
const char kCannotWriteFileFormat[] = "Cannot write file \"%s\" (error %s)";
// Also reports an install folder that cannot be held open, not just files.
const char kCannotOpenFileFormat[] = "Cannot open file \"%s\" (error %s)";
const char kNotAsWrittenFormat[] = "The file \"%s\" does not hold the patch program that was written";

const char kLinkInFolderFormat[] = PRODUCT_LINK_IN_FOLDER;

const char kUsageText[] = PRODUCT_USAGE;

const char kOutOfMemoryText[] = "Not enough memory for the update run";
const char kUnexpectedErrorFormat[] = "The update was stopped by an error: %s";
const char kUnknownErrorText[] = "The update was stopped by an unknown error";

}  // namespace front_end
