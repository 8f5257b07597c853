// Control ids of the patch program's progress dialog (PATCHDLG): its
// template (patch_program/resources/patch_program.rc.in), the program's window
// (patch_program/progress_window.h) and the Windows window services take
// them from here. Plain macros, which the resource compiler reads too.
#ifndef PLATFORM_PATCH_DIALOG_IDS_H_
#define PLATFORM_PATCH_DIALOG_IDS_H_

#define PATCH_DIALOG_TARGET_LINE 900
#define PATCH_DIALOG_PERCENT_TEXT 901
#define PATCH_DIALOG_SIZE_LINE 902
#define PATCH_DIALOG_DESCRIPTION_LINE 903
#define PATCH_DIALOG_PROGRESS_BAR 1000

#endif  // PLATFORM_PATCH_DIALOG_IDS_H_
