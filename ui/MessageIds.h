// The catalogue ids of the messages the forms show, by what they say. The ids of captions and
// hints stay numbers beside the controls they label, as the catalogue lists them.
#pragma once

namespace ui::message {

// Follows the name of the file that is gone.
inline constexpr int kDoesNotExist = 9000;
inline constexpr int kNoApplication = 9001;
inline constexpr int kNoFileSelected = 9002;
inline constexpr int kNothingToRemoveChosen = 9003;
inline constexpr int kNoTargetFolder = 9004;
// The lines of the warning before a reduction, joined in this order.
inline constexpr int kReductionWarningFirst = 9005;
inline constexpr int kReductionWarningLast = 9009;
inline constexpr int kReductionCancelled = 9010;
inline constexpr int kReductionReady = 9011;
inline constexpr int kDefectSearchReady = 9012;
inline constexpr int kRemoveFromDeletionList = 9013;
// "There are no files" and "entered into the list yet !", joined.
inline constexpr int kDeletionListEmpty = 9014;
inline constexpr int kDeletionListEmptyEnd = 9015;
inline constexpr int kDeleteListedFiles = 9016;
inline constexpr int kNoDuplicateSelected = 9017;
inline constexpr int kDeleteOneFile = 9018;
inline constexpr int kDeleteFiles = 9019;
inline constexpr int kDeleteEmptyFolders = 9020;
inline constexpr int kCannotBeUndone = 9021;
inline constexpr int kEmptyFoldersRemoved = 9022;
inline constexpr int kAndMore = 1652;
inline constexpr int kMoveLogNotCreated = 1670;
inline constexpr int kMoveLogNotWritten = 1671;
inline constexpr int kMoveLogNotRenamed = 1672;

}  // namespace ui::message
